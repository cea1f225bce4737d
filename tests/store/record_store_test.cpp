/*
 * Checks the in-memory record store: the numbers and ids it hands out, the order it keeps, the log
 * of changes it builds, lookups by a field's text, and bulk loading through RecordBatch. A test
 * builds its own store on a ManualClock, changes it, then compares ids in order and the logged
 * changes. Much of it concerns sharing: a copied store, a record list or a lookup answer must go
 * on showing what it showed when taken, whatever the live store does next. The last test covers
 * the free functions that read a field as number, text or date.
 */
#include <gtest/gtest.h>

#include <charconv>

#include "manual_clock.h"
#include "store/record_ids.h"
#include "store/record_store.h"

namespace medora {
namespace {

// Makes a new object on each call, so putting the same table and id twice really replaces one
// record with another.
RecordPtr rec(const std::string& table, const std::string& id, ValueMap values) {
    return std::make_shared<Record>(Record{table, id, std::move(values)});
}

// A template, so that record lists, lookup answers and plain vectors can be compared by id and
// order in the same way.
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
    // Drawing a number marks the counter as changed, so that it is part of what has to be saved.
    EXPECT_EQ(store.changes().counters, std::vector<std::string>{"orders"});
    // Four digits are a minimum width and not a limit: 9999 + 1 gives 10000 in full. Going on from
    // 41 pads again, to 0042.
    store.setCounter("orders", 9999);
    EXPECT_EQ(store.nextNumber("orders", "LAB-"), "LAB-10000");
    store.setCounter("orders", 41);
    EXPECT_EQ(store.nextNumber("orders", "LAB-"), "LAB-0042");
}

TEST(RecordStore, IdsAreBase36TimeAndSequence) {
    ManualClock clock(1741305600000000LL);
    RecordStore store(clock);
    // 1741305600000000 written in base 36 is h58oqz2800, and the sequence digit 0 follows it. The
    // clock stands still here, so the next id differs in the sequence alone.
    EXPECT_EQ(store.newRecordId(), "h58oqz28000");
    // A snapshot shares the generator, so its ids go on from the store's.
    RecordStore snapshot = store;
    EXPECT_EQ(snapshot.newRecordId(), "h58oqz28001");
    // Two draws use up sequence numbers 0 and 1, so the loop starts at 2. The text passed to next
    // stands where the time would be, which leaves the bare sequence to compare.
    RecordIds ids(clock);
    ids.next();
    ids.next();
    // The sequence carries through 9→a, z→10 and zz→100 like any base-36 count.
    for (int n = 2; n < 1400; ++n) {
        char digits[16];
        auto end = std::to_chars(digits, digits + sizeof digits, n, 36).ptr;
        ASSERT_EQ(ids.next("t"), "t" + std::string(digits, end)) << n;
    }
}

TEST(RecordStore, PutKeepsPositionAndRemoveKeepsOrder) {
    ManualClock clock;
    RecordStore store(clock);
    for (const char* id : {"a", "b", "c", "d"}) store.putRecord(rec("t", id, {{"v", id}}));
    // Putting an id that is already there swaps the record where it stands; it does not move to
    // the end.
    store.putRecord(rec("t", "b", {{"v", "B"}}));
    EXPECT_EQ(ids(store.recordsOf("t")), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(store.getRecord("t", "b")->values.get("v").asText(), "B");
    store.removeRecord("t", "a");
    // Removing an unknown id changes nothing and leaves no trace in the log checked below.
    store.removeRecord("t", "zz");
    EXPECT_EQ(ids(store.recordsOf("t")), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(store.getRecord("t", "d")->id, "d");
    EXPECT_EQ(store.getRecord("t", "a"), nullptr);
    const TableChanges* logged = store.changes().table("t");
    ASSERT_TRUE(logged);
    // Inserted and removed within one change: "a" never happened; "b" was replaced.
    EXPECT_EQ(logged->inserted, (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_TRUE(logged->updated.empty());
    EXPECT_TRUE(logged->removed.empty());
}

TEST(RecordStore, RemoveRecordsTakesManyAtOnceAndLogsEachOnce) {
    ManualClock clock;
    RecordStore store(clock);
    for (const char* id : {"a", "b", "c", "d", "e", "f"}) store.putRecord(rec("t", id, {}));
    // Empties the log, so the removals below meet records from an earlier change. Without this
    // they would cancel against the insertions, as in the test above, and nothing would be logged
    // as removed.
    store.takeChanges();
    // "zz" is unknown and "b" comes twice; the log must hold "b" once and "zz" not at all.
    store.removeRecords("t", {"b", "zz", "e", "b"});
    store.removeRecords("missing", {"a"});
    EXPECT_EQ(ids(store.recordsOf("t")), (std::vector<std::string>{"a", "c", "d", "f"}));
    for (const char* id : {"a", "c", "d", "f"}) EXPECT_EQ(store.getRecord("t", id)->id, id);
    EXPECT_EQ(store.getRecord("t", "e"), nullptr);
    const TableChanges* logged = store.changes().table("t");
    ASSERT_TRUE(logged);
    EXPECT_EQ(logged->removed, (std::vector<std::string>{"b", "e"}));
}

TEST(RecordStore, RecordsWhereMatchesTextOnlyAndFollowsChanges) {
    ManualClock clock;
    RecordStore store(clock);
    store.putRecord(rec("items", "i1", {{"order", "o1"}}));
    store.putRecord(rec("items", "i2", {{"order", "o2"}}));
    store.putRecord(rec("items", "i3", {{"order", "o1"}}));
    store.putRecord(rec("items", "i4", {{"order", 1}}));
    EXPECT_EQ(ids(store.recordsWhere("items", "order", "o1")),
              (std::vector<std::string>{"i1", "i3"}));
    // i4 holds the number 1, and a lookup for the text "1" must not find it.
    EXPECT_TRUE(store.recordsWhere("items", "order", "1").empty());
    EXPECT_TRUE(store.recordsWhere("nothing", "order", "o1").empty());

    // The index follows puts and removals.
    auto moved = rec("items", "i2", {{"order", "o1"}});
    store.putRecord(moved);
    store.removeRecord("items", "i1");
    store.putRecord(rec("items", "i5", {{"order", "o1"}}));
    EXPECT_EQ(ids(store.recordsWhere("items", "order", "o1")),
              (std::vector<std::string>{"i2", "i3", "i5"}));
    // A record replaced by an edited copy is found under its new value.
    auto edited = editableCopy(*moved);
    // The edit goes to a copy because the store shares its records: a change made in place would
    // alter a record it has already indexed under "o1".
    edited->values.set("order", "o9");
    edited->values.set("extra", "grows the map");
    store.putRecord(edited);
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
    for (const auto& [id, parent] : children)
        store.putRecord(rec("items", id, {{"parent", parent}}));
    // "C" is asked first although its child stands near the end, and "C" and "A" are asked again,
    // so an answer must not depend on earlier lookups. "7" finds nothing because c6 holds a
    // number.
    const std::vector<std::pair<std::string, std::vector<std::string>>> asked = {
        {"C", {"c7"}}, {"A", {"c1", "c3", "c8"}}, {"B", {"c2", "c5"}},
        {"C", {"c7"}}, {longParent, {"c4"}},      {"7", {}},
        {"D", {}},     {"A", {"c1", "c3", "c8"}}};
    for (const auto& [parent, expected] : asked)
        EXPECT_EQ(ids(store.recordsWhere("items", "parent", parent)), expected) << parent;
}

TEST(RecordStore, AnAnswerKeepsItsRecordsThroughChangesAndTheStoresEnd) {
    ManualClock clock;
    auto store = std::make_unique<RecordStore>(clock);
    for (int i = 0; i < 6; ++i)
        store->putRecord(
            rec("items", "i" + std::to_string(i), {{"order", i % 2 ? "odd" : "even"}}));
    // Both answers are taken before any change: even holds i0, i2 and i4, odd holds i1, i3 and i5.
    RecordRange even = store->recordsWhere("items", "order", "even");
    const RecordRange odd = store->recordsWhere("items", "order", "odd");
    // Replacing, removing and adding while the answers are held leaves them as they were.
    store->putRecord(rec("items", "i0", {{"order", "odd"}}));
    store->removeRecord("items", "i2");
    store->putRecord(rec("items", "i9", {{"order", "even"}}));
    EXPECT_EQ(ids(even), (std::vector<std::string>{"i0", "i2", "i4"}));
    EXPECT_EQ(even[0]->values.get("order").asText(), "even");
    // A new lookup sees the changes: i0 is now odd, i2 is gone and i9 has come. In the odd answer
    // i0 stands first, since replacing it kept its place in the table.
    EXPECT_EQ(ids(store->recordsWhere("items", "order", "even")),
              (std::vector<std::string>{"i4", "i9"}));
    EXPECT_EQ(ids(store->recordsWhere("items", "order", "odd")),
              (std::vector<std::string>{"i0", "i1", "i3", "i5"}));
    // With the store gone, the answers must keep their records alive by themselves.
    store.reset();
    EXPECT_EQ(ids(odd), (std::vector<std::string>{"i1", "i3", "i5"}));
    EXPECT_EQ(ids(std::vector<RecordPtr>(even.begin(), even.end())),
              (std::vector<std::string>{"i0", "i2", "i4"}));
}

// Fills a batch as a loader does: records with the ids they bring.
RecordBatch loaded(const std::string& table, const std::vector<std::pair<std::string, int>>& rows) {
    RecordBatch batch(table, rows.size());
    for (const auto& [id, v] : rows) {
        // keep stores the record under the id set here, unlike keepNew in a later test, where the
        // batch supplies the id.
        Record& r = batch.make(1);
        r.id = id;
        r.values.appendUnchecked("v", Value(v));
        batch.keep();
    }
    return batch;
}

TEST(RecordBatch, RepeatedIdsReplaceInPlaceAndEveryRecordIsFound) {
    ManualClock clock;
    RecordStore store(clock);
    // A repeat in the middle of the batch: the records after it close up behind.
    std::vector<std::pair<std::string, int>> rows;
    for (int i = 0; i < 1000; ++i) {
        rows.emplace_back("id" + std::to_string(i), i);
        if (i == 500) rows.emplace_back("id5", -5);
    }
    // 1001 rows carry 1000 different ids. The second "id5" replaces the first at position 5 and
    // leaves no gap where it stood, so id501 must still be found at position 501.
    store.insertBatch(loaded("t", rows));
    ASSERT_EQ(store.countOf("t"), 1000u);
    const auto all = store.recordsOf("t");
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(all[i]->id, "id" + std::to_string(i));
        ASSERT_TRUE(store.getRecord("t", all[i]->id));
        EXPECT_EQ(store.getRecord("t", all[i]->id)->values.get("v"), Value(i == 5 ? -5 : i));
    }
    EXPECT_FALSE(store.getRecord("t", "id1000"));
    EXPECT_EQ(store.changes().table("t")->inserted.size(), 1000u);

    // Into a table that has records: repeats of old ids and within the batch.
    store.takeChanges();
    // The last row for an id wins, so id3 ends with 31 at its old place. Two of the four rows are
    // new, which takes the table from 1000 to 1002.
    store.insertBatch(loaded("t", {{"id3", 30}, {"new1", 0}, {"id3", 31}, {"new2", 0}}));
    const auto after = store.recordsOf("t");
    ASSERT_EQ(after.size(), 1002u);
    EXPECT_EQ(after[3]->values.get("v"), Value(31));
    EXPECT_EQ(ids(std::vector<RecordPtr>(after.end() - 3, after.end())),
              (std::vector<std::string>{"id999", "new1", "new2"}));
    EXPECT_EQ(store.getRecord("t", "new2"), after.back());
    EXPECT_EQ(store.changes().table("t")->inserted, (std::vector<std::string>{"new1", "new2"}));
    // Replaced twice in one batch, id3 is still logged once.
    EXPECT_EQ(store.changes().table("t")->updated, std::vector<std::string>{"id3"});
}

TEST(RecordBatch, NewRecordsDrawIdsAndNumbersAfterTheCounter) {
    ManualClock clock;
    RecordStore store(clock);
    // Starting at 9998 takes the three kept records across the change of width: LAB-9999,
    // LAB-10000, LAB-10001.
    store.setCounter("orders", 9998);
    RecordBatch batch = store.startBatch("orders", 3, "LAB-");
    for (int i = 0; i < 3; ++i) {
        batch.make(1).values.appendUnchecked("n", Value(i));
        batch.keepNew();
    }
    batch.make(1);  // made, never kept: not stored
    store.insertBatch(std::move(batch));
    const auto orders = store.recordsOf("orders");
    ASSERT_EQ(orders.size(), 3u);
    EXPECT_EQ(textOf(*orders[0], "number"), "LAB-9999");
    EXPECT_EQ(textOf(*orders[2], "number"), "LAB-10001");
    // The record that was made but not kept has used up no number; otherwise the counter would be
    // at 10002.
    EXPECT_EQ(store.counter("orders"), 10001);
    EXPECT_NE(orders[0]->id, orders[1]->id);
}

TEST(RecordStore, ASnapshotKeepsReadingTheOldRecordsAfterAChange) {
    ManualClock clock;
    RecordStore store(clock);
    for (int i = 0; i < 4; ++i)
        store.putRecord(rec("items", "i" + std::to_string(i), {{"order", "o1"}}));
    store.setSettings({{"business", "Old Lab"}});
    // The copy is taken while the store still has logged changes, yet the copy's own log starts
    // empty, as checked below. A working copy can therefore report just what was done to it.
    const RecordStore snapshot = store;
    const RecordList before = store.recordsOf("items");
    // Looks up before the changes, so an index already in use must follow them in the store
    // without disturbing the snapshot.
    EXPECT_EQ(store.recordsWhere("items", "order", "o1").size(), 4u);

    store.putRecord(rec("items", "i0", {{"order", "o2"}}));
    store.removeRecord("items", "i3");
    store.putRecord(rec("items", "i9", {{"order", "o1"}}));
    store.setSettings({{"business", "New Lab"}});

    EXPECT_EQ(ids(snapshot.recordsOf("items")), (std::vector<std::string>{"i0", "i1", "i2", "i3"}));
    EXPECT_EQ(ids(before), (std::vector<std::string>{"i0", "i1", "i2", "i3"}));
    EXPECT_EQ(ids(snapshot.recordsWhere("items", "order", "o1")),
              (std::vector<std::string>{"i0", "i1", "i2", "i3"}));
    EXPECT_EQ(snapshot.settings().get("business").asText(), "Old Lab");
    EXPECT_TRUE(snapshot.changes().empty());
    EXPECT_EQ(ids(store.recordsWhere("items", "order", "o1")),
              (std::vector<std::string>{"i1", "i2", "i9"}));
}

TEST(RecordBatch, RecordsOutliveTheirBatchAndGoInAnyOrder) {
    ManualClock clock;
    // Held by pointer so that the store can be destroyed before the records are read.
    auto store = std::make_unique<RecordStore>(clock);
    {
        // The size given to a batch is no upper bound: this one starts from 0 and takes 12001
        // records.
        RecordBatch batch("t", 0);
        // Enough records for several blocks, and one too large for any block.
        for (int i = 0; i < 12000; ++i) {
            Record& r = batch.make(3);
            r.id = "r" + std::to_string(i);
            r.values.set("n", Value(i));
            r.values.set("text", Value("a text too long to sit inline " + std::to_string(i)));
            batch.keep();
        }
        Record& large = batch.make(100000);
        large.id = "large";
        large.values.set("n", Value(-1));
        batch.keep();
        store->insertBatch(std::move(batch));
    }
    // Taken before the removals, so kept[i] remains record i and "large" remains the last one.
    const RecordList kept = store->recordsOf("t");
    for (int i = 0; i < 12000; i += 2) store->removeRecord("t", "r" + std::to_string(i));
    store.reset();
    // Every other record's block neighbour is gone; the rest keep their values.
    for (size_t i = 1; i < 12000; i += 2) {
        ASSERT_EQ(kept[i]->values.get("n"), Value(static_cast<int64_t>(i)));
        ASSERT_EQ(kept[i]->values.get("text").asText(),
                  "a text too long to sit inline " + std::to_string(i));
    }
    EXPECT_EQ(kept.back()->values.get("n"), Value(-1));
}

TEST(RecordStore, ReadingRules) {
    auto r = rec("t", "x",
                 {{"int", 300},
                  {"real", 300.0},
                  {"text", "12.5"},
                  {"comma", "12,5"},
                  {"empty", ""},
                  {"d1", "2025-03-07T10:00"},
                  {"d2", "2025-3-7"},
                  {"d3", "2025-02-30"},
                  {"b", false}});
    // As numbers 300 and 300.0 are equal, but as text the real keeps its ".0".
    EXPECT_EQ(numberOf(*r, "int"), numberOf(*r, "real"));
    EXPECT_EQ(textOf(*r, "int"), "300");
    EXPECT_EQ(textOf(*r, "real"), "300.0");
    EXPECT_EQ(numberOf(*r, "text"), 12.5);
    // A comma is not taken as a decimal sign, and the digits before it are not used either: the
    // result is 0, as for empty text and an absent field.
    EXPECT_EQ(numberOf(*r, "comma"), 0);
    EXPECT_EQ(numberOf(*r, "empty"), 0);
    EXPECT_EQ(numberOf(*r, "absent"), 0);
    // A time after the date is ignored. Month and day need two digits, and the day must exist, so
    // 30 February gives no date.
    EXPECT_EQ(dateOf(*r, "d1"), (Date{2025, 3, 7}));
    EXPECT_EQ(dateOf(*r, "d2"), std::nullopt);
    EXPECT_EQ(dateOf(*r, "d3"), std::nullopt);
    EXPECT_EQ(textOf(*r, "b"), "false");
    // An absent field reads as empty text, so textOf alone cannot tell the two apart.
    EXPECT_EQ(textOf(*r, "absent"), "");
}

}  // namespace
}  // namespace medora
