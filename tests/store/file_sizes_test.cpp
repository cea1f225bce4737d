// The size of each table's file, kept per changed record so the size limit is checked before a
// change goes live: it must agree with encoding the whole table, to the byte, after any change,
// and a change past the limit must be named and leave the sizes as they were.

#include <gtest/gtest.h>

#include <functional>

#include "base/json.h"
#include "manual_clock.h"
#include "store/file_sizes.h"
#include "store/record_codec.h"
#include "store/record_store.h"

namespace medora {
namespace {

RecordPtr rec(const std::string& table, const std::string& id, ValueMap values) {
    return std::make_shared<Record>(Record{table, id, std::move(values)});
}

size_t fileBytes(const RecordStore& store, const std::string& table) {
    return encodeTable(store.recordsOf(table)).size();
}

class Sizes : public ::testing::Test {
protected:
    // Makes a change as the controller does: on a copy of the live store, asked before it goes
    // live. Returns what apply named.
    std::optional<std::string> change(const std::function<void(RecordStore&)>& edit) {
        RecordStore working = live;
        edit(working);
        ChangeSet changes = working.takeChanges();
        std::optional<std::string> full = sizes.apply(changes, live, working);
        if (!full) live = std::move(working);
        return full;
    }

    ManualClock clock;
    RecordStore live{clock};
    FileSizes sizes{1 << 20};
};

TEST_F(Sizes, FollowTheEncodedFileThroughEveryKindOfChange) {
    const struct {
        const char* name;
        std::function<void(RecordStore&)> edit;
    } steps[] = {
        {"three records",
         [](RecordStore& s) {
             s.putRecord(rec("people", "a", {{"name", "Asha"}, {"age", 34}}));
             s.putRecord(rec("people", "b", {{"name", "Ravi"}, {"paid", 900.0}}));
             s.putRecord(rec("people", "c", {{"name", Value()}}));
         }},
        {"texts that escape and take several bytes",
         [](RecordStore& s) {
             s.putRecord(rec("people", "a",
                             {{"name", "\"Ayşe\"\n\\ \x01 سارة"}, {"tags", ValueList{1, "x"}}}));
         }},
        {"a removal", [](RecordStore& s) { s.removeRecord("people", "b"); }},
        {"removed and put back in one change",
         [](RecordStore& s) {
             s.removeRecord("people", "c");
             s.putRecord(rec("people", "c", {{"name", "Chitra"}, {"vip", true}}));
         }},
        {"a batch",
         [](RecordStore& s) {
             RecordBatch batch = s.startBatch("people", 50);
             for (int i = 0; i < 50; ++i) {
                 Record& r = batch.make(1);
                 r.values.set("name", Value("Patient " + std::to_string(i)));
                 batch.keepNew();
             }
             s.insertBatch(std::move(batch));
         }},
        {"everything removed",
         [](RecordStore& s) {
             std::vector<std::string> all;
             for (const RecordPtr& r : s.recordsOf("people")) all.push_back(r->id);
             s.removeRecords("people", all);
         }},
        {"a first record again", [](RecordStore& s) { s.putRecord(rec("people", "z", {})); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_EQ(change(step.edit), std::nullopt);
        EXPECT_EQ(sizes.tableBytes("people"), fileBytes(live, "people"));
    }
}

TEST_F(Sizes, ATableLearntAtLoadOrFirstChangedCountsWhatWasThere) {
    for (int i = 0; i < 20; ++i)
        live.putRecord(rec("tests", "t" + std::to_string(i), {{"name", "Test"}}));
    live.putRecord(rec("doctors", "d", {{"name", "Dr. Mehta"}}));
    live.takeChanges();
    sizes.learn(live, {"tests"});
    EXPECT_EQ(sizes.tableBytes("tests"), fileBytes(live, "tests"));
    EXPECT_EQ(sizes.tableBytes("doctors"), std::nullopt);
    ASSERT_EQ(change([](RecordStore& s) {
                  s.putRecord(rec("doctors", "e", {{"name", "Dr. Rao"}}));
              }),
              std::nullopt);
    EXPECT_EQ(sizes.tableBytes("doctors"), fileBytes(live, "doctors"));
}

TEST_F(Sizes, ThePastTheLimitChangeIsNamedAndTheSizesStayAsTheyWere) {
    ASSERT_EQ(change([](RecordStore& s) {
                  s.putRecord(rec("people", "a", {{"name", "Asha"}}));
              }),
              std::nullopt);
    const size_t now = fileBytes(live, "people");
    // A record that fills the file to the limit exactly is taken; one byte more is not.
    const auto grown = [](size_t nameBytes) {
        return [nameBytes](RecordStore& s) {
            s.putRecord(rec("people", "b", {{"name", std::string(nameBytes, 'x')}}));
        };
    };
    RecordStore probe = live;
    grown(10)(probe);
    const size_t overhead = fileBytes(probe, "people") - now - 10;
    sizes.setLimit(now + overhead + 100);
    EXPECT_EQ(change(grown(101)), std::optional<std::string>("people"));
    EXPECT_EQ(sizes.tableBytes("people"), now) << "a refused change is not counted";
    EXPECT_EQ(change(grown(100)), std::nullopt);
    EXPECT_EQ(sizes.tableBytes("people"), sizes.limit());
    EXPECT_EQ(fileBytes(live, "people"), sizes.limit());

    // The settings and the counters are measured whole.
    sizes.setLimit(64);
    EXPECT_EQ(change([](RecordStore& s) {
                  s.setSettings({{"footer", std::string(80, 'f')}});
              }),
              std::optional<std::string>("settings"));
    EXPECT_TRUE(live.settings().empty());
}

}  // namespace
}  // namespace medora
