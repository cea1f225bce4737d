#include <gtest/gtest.h>

#include <charconv>

#include "platform/clock.h"
#include "store/record_store.h"

namespace medora {
namespace {

RecordPtr rec(const std::string& table, const std::string& id, ValueMap values) {
    return std::make_shared<Record>(Record{table, id, std::move(values)});
}

template <typename Records>
std::vector<std::string> ids(const Records& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r->id);
    return out;
}

TEST(RecordStore, NumbersPadToFourDigitsAndNeverShrink) {
    ManualClock clock;
    RecordStore store(clock);
    EXPECT_EQ(store.nextNumber("orders", "LAB-"), "LAB-0001");
    EXPECT_EQ(store.dirty(), std::vector<std::string>{"_counters"});
    store.setCounter("orders", 9999);
    EXPECT_EQ(store.nextNumber("orders", "LAB-"), "LAB-10000");
    store.setCounter("orders", 41);
    EXPECT_EQ(store.nextNumber("orders", "LAB-"), "LAB-0042");
}

TEST(RecordStore, IdsAreBase36TimeAndSequence) {
    ManualClock clock(1741305600000000LL);
    RecordStore store(clock);
    EXPECT_EQ(store.newRecordId(), "h58oqz28000");
    EXPECT_EQ(store.newRecordId(), "h58oqz28001");
    // The sequence carries through 9→a, z→10 and zz→100 like any base-36 count.
    for (int n = 2; n < 1400; ++n) {
        char digits[16];
        auto end = std::to_chars(digits, digits + sizeof digits, n, 36).ptr;
        ASSERT_EQ(store.newRecordId("t"), "t" + std::string(digits, end)) << n;
    }
}

TEST(RecordStore, PutKeepsPositionAndRemoveKeepsOrder) {
    ManualClock clock;
    RecordStore store(clock);
    for (const char* id : {"a", "b", "c", "d"}) store.putRecord(rec("t", id, {{"v", id}}));
    store.putRecord(rec("t", "b", {{"v", "B"}}));
    EXPECT_EQ(ids(store.recordsOf("t")), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(store.getRecord("t", "b")->values.get("v").asText(), "B");
    store.removeRecord("t", "a");
    store.removeRecord("t", "zz");
    EXPECT_EQ(ids(store.recordsOf("t")), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(store.getRecord("t", "d")->id, "d");
    EXPECT_EQ(store.getRecord("t", "a"), nullptr);
    EXPECT_EQ(store.dirty(), std::vector<std::string>{"t"});
}

TEST(RecordStore, RecordsWhereMatchesTextOnlyAndFollowsChanges) {
    ManualClock clock;
    RecordStore store(clock);
    store.putRecord(rec("items", "i1", {{"order", "o1"}}));
    store.putRecord(rec("items", "i2", {{"order", "o2"}}));
    store.putRecord(rec("items", "i3", {{"order", "o1"}}));
    store.putRecord(rec("items", "i4", {{"order", 1}}));
    EXPECT_EQ(ids(store.recordsWhere("items", "order", "o1")), (std::vector<std::string>{"i1", "i3"}));
    EXPECT_TRUE(store.recordsWhere("items", "order", "1").empty());
    EXPECT_TRUE(store.recordsWhere("nothing", "order", "o1").empty());

    // The index follows puts and removals.
    auto moved = rec("items", "i2", {{"order", "o1"}});
    store.putRecord(moved);
    store.removeRecord("items", "i1");
    store.putRecord(rec("items", "i5", {{"order", "o1"}}));
    EXPECT_EQ(ids(store.recordsWhere("items", "order", "o1")),
              (std::vector<std::string>{"i2", "i3", "i5"}));
    // A shared record edited and put back is found under its new value.
    moved->values.set("order", "o9");
    moved->values.set("extra", "grows the map");
    store.putRecord(moved);
    EXPECT_EQ(ids(store.recordsWhere("items", "order", "o9")), std::vector<std::string>{"i2"});
}

TEST(RecordStore, IndexedLookupsInAnyOrderAndWithScatteredChildren) {
    ManualClock clock;
    RecordStore store(clock);
    const std::string longParent(40, 'p');
    // Children of one parent apart from each other, a long parent id, a number that never matches.
    const std::vector<std::pair<std::string, Value>> children = {
        {"c1", Value("A")}, {"c2", Value("B")}, {"c3", Value("A")}, {"c4", Value(longParent)},
        {"c5", Value("B")}, {"c6", Value(7)},   {"c7", Value("C")}, {"c8", Value("A")}};
    std::vector<RecordPtr> batch;
    for (const auto& [id, parent] : children) batch.push_back(rec("items", id, {{"parent", parent}}));
    store.putRecords("items", batch);
    const std::vector<std::pair<std::string, std::vector<std::string>>> asked = {
        {"C", {"c7"}}, {"A", {"c1", "c3", "c8"}}, {"B", {"c2", "c5"}}, {"C", {"c7"}},
        {longParent, {"c4"}}, {"7", {}}, {"D", {}}, {"A", {"c1", "c3", "c8"}}};
    for (const auto& [parent, expected] : asked)
        EXPECT_EQ(ids(store.recordsWhere("items", "parent", parent)), expected) << parent;
}

TEST(RecordStore, AnAnswerKeepsItsRecordsThroughChangesAndTheStoresEnd) {
    ManualClock clock;
    auto store = std::make_unique<RecordStore>(clock);
    for (int i = 0; i < 6; ++i)
        store->putRecord(rec("items", "i" + std::to_string(i), {{"order", i % 2 ? "odd" : "even"}}));
    RecordRange even = store->recordsWhere("items", "order", "even");
    const RecordRange odd = store->recordsWhere("items", "order", "odd");
    // Replacing, removing and adding while the answers are held leaves them as they were.
    store->putRecord(rec("items", "i0", {{"order", "odd"}}));
    store->removeRecord("items", "i2");
    store->putRecord(rec("items", "i9", {{"order", "even"}}));
    EXPECT_EQ(ids(even), (std::vector<std::string>{"i0", "i2", "i4"}));
    EXPECT_EQ(even[0]->values.get("order").asText(), "even");
    EXPECT_EQ(ids(store->recordsWhere("items", "order", "even")), (std::vector<std::string>{"i4", "i9"}));
    EXPECT_EQ(ids(store->recordsWhere("items", "order", "odd")), (std::vector<std::string>{"i0", "i1", "i3", "i5"}));
    // Records handed out are the stored ones: an edit through one is what the store holds.
    odd[1]->values.set("result", "5.1");
    EXPECT_EQ(store->getRecord("items", "i3")->values.get("result").asText(), "5.1");
    store.reset();
    EXPECT_EQ(ids(odd), (std::vector<std::string>{"i1", "i3", "i5"}));
    EXPECT_EQ(ids(std::vector<RecordPtr>(even.begin(), even.end())), (std::vector<std::string>{"i0", "i2", "i4"}));
}

TEST(RecordStore, BulkPutReplacesRepeatedIdsInPlaceAndFindsEveryRecord) {
    ManualClock clock;
    RecordStore store(clock);
    // A repeat in the middle of the batch: the records after it close up behind.
    std::vector<RecordPtr> batch;
    for (int i = 0; i < 1000; ++i) {
        batch.push_back(rec("t", "id" + std::to_string(i), {{"v", i}}));
        if (i == 500) batch.push_back(rec("t", "id5", {{"v", -5}}));
    }
    store.putRecords("t", batch);
    ASSERT_EQ(store.countOf("t"), 1000u);
    const auto all = store.recordsOf("t");
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(all[i]->id, "id" + std::to_string(i));
        ASSERT_TRUE(store.getRecord("t", all[i]->id));
        EXPECT_EQ(store.getRecord("t", all[i]->id)->values.get("v"), Value(i == 5 ? -5 : i));
    }
    EXPECT_FALSE(store.getRecord("t", "id1000"));
    EXPECT_EQ(store.dirty(), std::vector<std::string>{"t"});

    // Into a table that has records: repeats of old ids and within the batch, with ids the
    // caller hashed itself.
    std::vector<RecordPtr> more = {rec("t", "id3", {{"v", 30}}), rec("t", "new1", {}), rec("t", "id3", {{"v", 31}}),
                                   rec("t", "new2", {})};
    std::vector<uint32_t> tags;
    for (const auto& r : more) tags.push_back(RecordStore::idTag(r->id));
    store.putRecords("t", more, tags);
    const auto after = store.recordsOf("t");
    ASSERT_EQ(after.size(), 1002u);
    EXPECT_EQ(after[3]->values.get("v"), Value(31));
    EXPECT_EQ(ids(std::vector<RecordPtr>(after.end() - 3, after.end())),
              (std::vector<std::string>{"id999", "new1", "new2"}));
    EXPECT_EQ(store.getRecord("t", "new2"), after.back());
}

TEST(RecordMaker, RecordsOutliveTheirMakerAndGoInAnyOrder) {
    std::vector<RecordPtr> made;
    {
        RecordMaker maker;
        // Enough records for several blocks, and one too large for any block.
        for (int i = 0; i < 12000; ++i) {
            RecordPtr r = maker.make(3);
            r->id = "r" + std::to_string(i);
            r->values.set("n", Value(i));
            r->values.set("text", Value("a text too long to sit inline " + std::to_string(i)));
            made.push_back(std::move(r));
        }
        made.push_back(maker.make(100000));
        made.back()->values.set("n", Value(-1));
    }
    // A record grows past its room, then every other record goes; the rest keep their values.
    for (int k = 0; k < 10; ++k) made[7]->values.set("extra" + std::to_string(k), Value(k));
    for (size_t i = 0; i + 1 < made.size(); i += 2) made[i].reset();
    for (size_t i = 1; i + 1 < made.size(); i += 2) {
        ASSERT_EQ(made[i]->values.get("n"), Value(static_cast<int64_t>(i)));
        ASSERT_EQ(made[i]->values.get("text").asText(), "a text too long to sit inline " + std::to_string(i));
    }
    EXPECT_EQ(made[7]->values.get("extra9"), Value(9));
    EXPECT_EQ(made.back()->values.get("n"), Value(-1));
}

TEST(RecordStore, ReadingRules) {
    auto r = rec("t", "x", {{"int", 300}, {"real", 300.0}, {"text", "12.5"}, {"comma", "12,5"},
                            {"empty", ""}, {"d1", "2025-03-07T10:00"}, {"d2", "2025-3-7"},
                            {"d3", "2025-02-30"}, {"b", false}});
    EXPECT_EQ(numberOf(*r, "int"), numberOf(*r, "real"));
    EXPECT_EQ(textOf(*r, "int"), "300");
    EXPECT_EQ(textOf(*r, "real"), "300.0");
    EXPECT_EQ(numberOf(*r, "text"), 12.5);
    EXPECT_EQ(numberOf(*r, "comma"), 0);
    EXPECT_EQ(numberOf(*r, "empty"), 0);
    EXPECT_EQ(numberOf(*r, "absent"), 0);
    EXPECT_EQ(dateOf(*r, "d1"), (Date{2025, 3, 7}));
    EXPECT_EQ(dateOf(*r, "d2"), std::nullopt);
    EXPECT_EQ(dateOf(*r, "d3"), std::nullopt);
    EXPECT_EQ(textOf(*r, "b"), "false");
    EXPECT_EQ(textOf(*r, "absent"), "");
}

}  // namespace
}  // namespace medora
