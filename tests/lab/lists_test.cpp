/*
 * Checks how records read in lists and how lists are filtered, searched and sorted. The first test
 * examines the definition itself, the next two compare rows and lists of the sample data with
 * fixed texts, and the last compares listRecords with a plain record-by-record search over a
 * larger store. They share LabTest directly and each loads the data it needs.
 */
#include <gmock/gmock.h>

#include "app/record_rows.h"
#include "lab/order_figures.h"
#include "lab/store_generator.h"
#include "lab_fixture.h"

namespace medora::testing {
namespace {

using ::testing::ElementsAre;

// Turns records into their titles without reordering them, so an ElementsAre on the result checks
// both which records were found and their sequence.
std::vector<std::string> titles(const AppDefinition& def, const RecordStore& store,
                                const std::vector<RecordPtr>& records) {
    std::vector<std::string> out;
    for (const RecordPtr& r : records) out.push_back(recordTitle(def, store, r.get()));
    return out;
}

TEST_F(LabTest, EveryReferenceAndParentPointsAtATableOfTheDefinition) {
    EXPECT_TRUE(isValidFileName(def().id));
    for (const TableDef& t : def().tables) {
        EXPECT_TRUE(isValidFileName(t.key)) << t.key;
        for (const FieldDef& f : t.fields)
            if (f.type == FieldType::Ref) {
                // A reference field must name a table, and that table must exist. The first half
                // guards the dereference in the second, and the printed key tells which field
                // failed.
                EXPECT_TRUE(f.refTable && def().findTable(*f.refTable)) << f.key;
            }
        // A title field is optional, but one that is named must be among the table's own fields.
        if (t.titleField) {
            EXPECT_TRUE(t.fieldByKey(*t.titleField)) << t.key;
        }
    }
    EXPECT_EQ(childTablesOf(def(), table("orders")).size(), 1u);
    EXPECT_EQ(childTablesOf(def(), table("orders"))[0]->key, "items");
}

TEST_F(LabTest, RowsOfTheSampleDataReadAsTheListsShowThem) {
    app.loadSampleData();
    RecordPtr order = byNumber("orders", "LAB-0002");
    RecordRowText row = recordRow(def(), store(), *order);
    EXPECT_EQ(row.title, "LAB-0002");
    EXPECT_EQ(row.summary,
              "Zainab Iqbal \u00b7 Dr. Daniel Mensah \u00b7 06 Mar 2025 \u00b7 Tests: 3 \u00b7 "
              "Total: Rs 2,250");
    // The badge has its own wording: the filter test below finds this same order under the status
    // "Reported".
    EXPECT_EQ(row.badge->label, "Ready");
    EXPECT_EQ(recordRow(def(), store(), *testByCode("HB")).summary,
              "HB \u00b7 Haematology \u00b7 Rs 300");
    EXPECT_EQ(recordRow(def(), store(), *byNumber("patients", "MR-0001")).summary,
              "45 \u00b7 Male \u00b7 +92 300 5550120");
    EXPECT_EQ(recordRow(def(), store(), *store().recordsOf("doctors")[0]).summary,
              "City Clinic \u00b7 20%");
    RecordPtr item = orderItems(store(), *order)[0];
    // An item has no name of its own and takes its title from the test it refers to. The summary
    // then shows the result and the range of that test.
    EXPECT_EQ(recordRow(def(), store(), *item).title, "Blood glucose (fasting)");
    EXPECT_EQ(recordRow(def(), store(), *item).summary, "132 \u00b7 Normal range: 70 \u2013 100");
}

TEST_F(LabTest, OrderListIsNewestFirstWithFilterAndSearchOverFormattedValues) {
    app.loadSampleData();
    const TableDef& orders = table("orders");
    // An empty search and an empty filter both let everything through.
    EXPECT_THAT(titles(def(), store(), listRecords(def(), store(), orders, "", "")),
                ElementsAre("LAB-0004", "LAB-0003", "LAB-0002", "LAB-0001"));
    EXPECT_THAT(titles(def(), store(), listRecords(def(), store(), orders, "", "Reported")),
                ElementsAre("LAB-0003", "LAB-0002"));
    // Referenced titles and formatted dates are searchable; the search is not trimmed.
    EXPECT_THAT(titles(def(), store(), listRecords(def(), store(), orders, "MENSAH", "")),
                ElementsAre("LAB-0004", "LAB-0002"));
    // Search and filter must both match. "mensah" alone finds 4 and 2, "Reported" alone finds 3
    // and 2, so only LAB-0002 is left.
    EXPECT_THAT(titles(def(), store(), listRecords(def(), store(), orders, "mensah", "Reported")),
                ElementsAre("LAB-0002"));
    EXPECT_THAT(titles(def(), store(), listRecords(def(), store(), orders, "05 mar", "")),
                ElementsAre("LAB-0003"));
    EXPECT_TRUE(listRecords(def(), store(), orders, "lab-0001 ", "").empty());
    // Money is shown with "Rs", so "rs" matches every order (discount and paid are money).
    EXPECT_EQ(listRecords(def(), store(), orders, "rs", "").size(), 4u);
    EXPECT_TRUE(listRecords(def(), store(), orders, "", "Cancelled").empty());
    // Tables without a choice field have no filter to apply.
    EXPECT_EQ(filterFieldOf(table("doctors")), nullptr);
    // The filter value is ignored here, so both doctors come back instead of none.
    EXPECT_EQ(listRecords(def(), store(), table("doctors"), "", "Anything").size(), 2u);
}

}  // namespace
}  // namespace medora::testing

namespace medora::testing {
namespace {

// The list finds referenced titles once per search; it must agree with the rule applied to
// each record on its own, including references to missing records and non-text values.
TEST_F(LabTest, ListSearchAgreesWithTheRuleForEachRecord) {
    app.change([](RecordStore& s) { generateLabStore(s, 400, 11); });
    app.loadSampleData();
    // The doctor is stored as the number 12, while the doctor record added next has the text id
    // "12". The reference must resolve all the same, and the patient id matches no record.
    addOrder({{"patient", "missing"}, {"doctor", 12}, {"date", "2025-03-01"}});
    put(std::make_shared<Record>(Record{"doctors", "12", {{"name", "12 Street Clinic"}}}));
    // The same stored text as another kind: shown values are worked out once per stored value.
    addOrder({{"patient", "missing"}, {"paid", "12"}, {"discount", true}, {"date", "1 Mar"}});
    const TableDef& orders = table("orders");
    // The searches mix upper and lower case, inner and trailing spaces, a lone space, parts of
    // dates and money, and text from referenced titles.
    for (const char* search : {"a", "ra", "RS", "dr. ", "mar 2025", "zq", "mensah", "lab-00", "1",
                               "12 st", " ", "deliv", "rs 1", "true", "01 mar"}) {
        std::vector<RecordPtr> expected;
        std::vector<RecordPtr> all = store().recordsOf("orders").toVector();
        // Walking the stored orders backwards gives the expected sequence, so "newest" means last
        // stored, whatever the date field says. matchesSearch is handed lower-case text here,
        // whereas listRecords below gets the search as typed.
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (matchesSearch(def(), store(), orders, **it, toLowerAscii(search)))
                expected.push_back(*it);
        // Compares the record pointers, so the list must return the same stored objects in the
        // same sequence.
        EXPECT_EQ(listRecords(def(), store(), orders, search, ""), expected) << search;
    }
    // Only the order with the numeric doctor reference shows "12 Street Clinic", which proves that
    // the reference was resolved and not merely treated alike by both searches.
    EXPECT_EQ(listRecords(def(), store(), orders, "12 street", "").size(), 1u);
}

}  // namespace
}  // namespace medora::testing
