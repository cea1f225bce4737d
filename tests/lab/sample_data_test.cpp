/*
 * Loads the built-in sample set through the app and checks what it leaves in the record store and
 * on disk: numbers, counters, table sizes, value types, key order and result flags. The tests
 * address records by position, so they rely on recordsOf giving them back in the order they were
 * added. After a second load the new records follow the old ones, which is why fixed indices can
 * pick them out.
 */
#include <gmock/gmock.h>

#include <set>

#include "lab/order_figures.h"
#include "lab_fixture.h"

namespace medora::testing {
namespace {

using ::testing::ElementsAre;

// Gives the numbers in store order, so one comparison checks both the numbering and the order of
// the records.
std::vector<std::string> numbers(const RecordStore& store, const std::string& table) {
    std::vector<std::string> out;
    for (const RecordPtr& r : store.recordsOf(table)) out.push_back(textOf(*r, "number"));
    return out;
}

TEST_F(LabTest, SampleDataNumbersPatientsAndOrdersAndContinuesOnASecondLoad) {
    app.loadSampleData();
    EXPECT_THAT(numbers(store(), "patients"),
                ElementsAre("MR-0001", "MR-0002", "MR-0003", "MR-0004"));
    EXPECT_THAT(numbers(store(), "orders"),
                ElementsAre("LAB-0001", "LAB-0002", "LAB-0003", "LAB-0004"));
    // A counter holds the last number given out, not the next one: 4 after MR-0004, and the second
    // load below goes on with MR-0005.
    EXPECT_EQ(store().counter("patients"), 4);
    EXPECT_EQ(store().counter("orders"), 4);
    EXPECT_EQ(store().countOf("tests"), 11u);
    EXPECT_EQ(store().countOf("doctors"), 2u);
    EXPECT_EQ(store().countOf("items"), 11u);
    // Everything reached the disk.
    EXPECT_THAT(file("orders"), ::testing::HasSubstr("LAB-0004"));
    EXPECT_EQ(dir.read("counters.json.json"), R"({"patients":4,"orders":4})");

    app.loadSampleData();
    // Four patients came with the first load, so index 4 is the first one of the second; index 7
    // is the last of eight orders.
    EXPECT_EQ(textOf(*store().recordsOf("patients")[4], "number"), "MR-0005");
    EXPECT_EQ(textOf(*store().recordsOf("orders")[7], "number"), "LAB-0008");
    EXPECT_EQ(store().countOf("tests"), 22u);
    // The second set's items use the second set's tests.
    auto tests = store().recordsOf("tests");
    // The first load left 11 tests, so those from index 11 on belong to the second. The set
    // compares pointers, not contents: an equal-looking test of the first load would not be found
    // in it.
    std::set<RecordPtr> secondSet(tests.begin() + 11, tests.end());
    for (const RecordPtr& order : {store().recordsOf("orders")[4], store().recordsOf("orders")[7]})
        for (const RecordPtr& item : orderItems(store(), *order))
            EXPECT_TRUE(secondSet.count(itemTest(store(), *item)));
}

TEST_F(LabTest, SampleRecordsKeepTheirValueTypesAndOrder) {
    app.loadSampleData();
    // Limits stay integers or reals as written, so ranges read "12 – 16" and "0.4 – 4.0".
    EXPECT_EQ(normalRangeText(testByCode("HB").get()), "12 \u2013 16");
    EXPECT_EQ(normalRangeText(testByCode("TSH").get()), "0.4 \u2013 4.0");
    EXPECT_EQ(normalRangeText(testByCode("HCV").get()), "Non-reactive");
    EXPECT_TRUE(testByCode("HCV")->values.get("low").isNull());

    // "0" is a stored integer and "900.0" a stored real. The text shows the difference, so turning
    // every amount into a real would fail at the second order.
    const char* const paid[] = {"900.0", "0", "1500.0", "1800.0"};
    const char* const dates[] = {"2025-03-07", "2025-03-06", "2025-03-05", "2025-03-04"};
    auto orders = store().recordsOf("orders");
    for (size_t j = 0; j < 4; ++j) {
        EXPECT_EQ(textOf(*orders[j], "paid"), paid[j]) << j;
        EXPECT_EQ(textOf(*orders[j], "date"), dates[j]) << j;
        std::vector<std::string> keys;
        // Iterating the values gives the keys in their stored order; "number" stands last, behind
        // the fields the sample order brings with it.
        for (const auto& [k, v] : orders[j]->values) keys.push_back(k.str());
        EXPECT_THAT(
            keys, ElementsAre("patient", "doctor", "date", "status", "discount", "paid", "number"));
    }
    auto patients = store().recordsOf("patients");
    EXPECT_EQ(textOf(*patients[2], "phone"), "+92 302 5550122");
    EXPECT_EQ(recordTitle(def(), store(),
                          store().getRecord("doctors", textOf(*orders[1], "doctor")).get()),
              "Dr. Daniel Mensah");
}

TEST_F(LabTest, SampleResultsAreFlaggedAsTheCatalogueSays) {
    app.loadSampleData();
    // An empty flag can mean a normal result or none at all, so items without a result get
    // "pending" added to keep the two apart.
    std::vector<std::string> flags;
    for (const RecordPtr& item : store().recordsOf("items"))
        flags.push_back(resultFlag(store(), *item) +
                        (textOf(*item, "result").empty() ? "pending" : ""));
    // HB 10.8 low; TLC, FBS, HbA1c and cholesterol high; the last order's three are pending.
    EXPECT_THAT(flags,
                ElementsAre("L", "H", "", "H", "H", "H", "", "", "pending", "pending", "pending"));
}

}  // namespace
}  // namespace medora::testing
