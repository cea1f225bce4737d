/*
 * Checks the laboratory's dashboard tiles, dashboard lists and reports against exact figures. The
 * fixture helpers turn their results into plain strings, formatting money as the app does, so an
 * expectation reads like the screen. Some tests use the sample data, whose order dates follow the
 * test clock; others build a few orders by hand to reach cases such as overpayment, missing dates
 * and tied revenues.
 */
#include <gmock/gmock.h>

#include "lab/lab_reports.h"
#include "lab_fixture.h"

namespace medora::testing {
namespace {

using ::testing::ElementsAre;
using Rows = std::vector<std::vector<std::string>>;

class ReportsTest : public LabTest {
protected:
    std::vector<std::string> tiles() {
        std::vector<std::string> out;
        for (const DashboardTile& t : def().tiles)
            out.push_back(t.title + "=" + t.compute(store(), app.moneyFormat()));
        return out;
    }
    std::vector<std::string> listNumbers(size_t i) {
        std::vector<std::string> out;
        for (const RecordPtr& r : def().lists[i].query(store()))
            out.push_back(textOf(*r, "number"));
        return out;
    }
    const ReportDef& report(const std::string& title) {
        for (const ReportDef& r : def().reports)
            if (r.title == title) return r;
        throw std::runtime_error(title);
    }
    // Cells as the reports screen shows them; the totals row last, after "=".
    Rows shown(const std::string& title) {
        ReportTable t = report(title).build(store());
        Rows rows;
        auto format = [&](const std::vector<Computed>& row) {
            std::vector<std::string> cells;
            // Money is marked by column index, not by cell, so the index is needed to choose the
            // format; the totals row uses the same columns as the data rows.
            for (size_t i = 0; i < row.size(); ++i)
                cells.push_back(
                    formatComputedValue(row[i], t.moneyColumns.count(i) > 0, app.moneyFormat()));
            return cells;
        };
        for (const auto& row : t.rows) rows.push_back(format(row));
        if (t.totals) {
            rows.push_back({"="});
            rows.push_back(format(*t.totals));
        }
        return rows;
    }
};

TEST_F(ReportsTest, DashboardOnTheSampleData) {
    app.loadSampleData();
    // The four sample orders are dated today and the three days before, all in March here: 900 +
    // 2,250 + 1,500 + 1,800 gives the 6,450. The order of 2,250 is the unpaid one.
    EXPECT_THAT(tiles(), ElementsAre("Orders today=1", "Reports pending=1",
                                     "Revenue this month=Rs 6,450", "Unpaid bills=Rs 2,250"));
    EXPECT_THAT(listNumbers(0), ElementsAre("LAB-0004"));
    EXPECT_THAT(listNumbers(1), ElementsAre("LAB-0002", "LAB-0003"));
    EXPECT_EQ(def().tiles[0].colour, std::nullopt);
    EXPECT_EQ(def().tiles[1].colour, Tone::Orange);
    EXPECT_EQ(def().tiles[2].colour, Tone::Green);
    EXPECT_EQ(def().tiles[3].colour, Tone::Red);
    EXPECT_EQ(def().lists[0].emptyText, "All reports are done.");
    EXPECT_EQ(def().lists[1].emptyText, "Nothing here right now.");
}

TEST_F(ReportsTest, EarlyInTheMonthOnlyThisMonthsOrdersCount) {
    // Must precede loadSampleData(), which dates its orders back from the clock's today.
    clock.setToday({2025, 3, 2});  // the sample orders fall on 2 Mar, 1 Mar, 28 Feb and 27 Feb
    app.loadSampleData();
    // Only the orders of 2 and 1 March fall in the month: 900 + 2,250 = 3,150.
    EXPECT_THAT(tiles(), ElementsAre("Orders today=1", "Reports pending=1",
                                     "Revenue this month=Rs 3,150", "Unpaid bills=Rs 2,250"));
    // Commission also covers just this month. 15% of 2,250 is 337.5, shown as 338; 20% of 900 is
    // 180; the total is shown as 518.
    EXPECT_THAT(shown("Doctor commissions"),
                ElementsAre(ElementsAre("Dr. Daniel Mensah", "1", "Rs 2,250", "15", "Rs 338"),
                            ElementsAre("Dr. Sana Qureshi", "1", "Rs 900", "20", "Rs 180"),
                            ElementsAre("="), ElementsAre("Total", "2", "Rs 3,150", "", "Rs 518")));
}

TEST_F(ReportsTest, FourReportsOnTheSampleData) {
    app.loadSampleData();
    EXPECT_THAT(shown("Daily collection"),
                ElementsAre(ElementsAre("07 Mar 2025", "1", "Rs 900", "Rs 900", "Rs 0"),
                            ElementsAre("06 Mar 2025", "1", "Rs 2,250", "Rs 0", "Rs 2,250"),
                            ElementsAre("05 Mar 2025", "1", "Rs 1,500", "Rs 1,500", "Rs 0"),
                            ElementsAre("04 Mar 2025", "1", "Rs 1,800", "Rs 1,800", "Rs 0")));
    Rows revenue = shown("Revenue by test");
    ASSERT_EQ(revenue.size(), 10u);  // urine routine was never ordered
    EXPECT_THAT(revenue[0], ElementsAre("HbA1c", "1", "Rs 1,500"));
    EXPECT_THAT(revenue[3], ElementsAre("Haemoglobin", "2", "Rs 600"));

    // Built directly to see the stored values, which the display would round: 15% of 2,250 + 1,800
    // = 4,050 is 607.5, and 20% of 900 + 1,500 = 2,400 is 480.
    ReportTable commissions = doctorCommissions(store());
    EXPECT_EQ(std::get<Value>(commissions.rows[0][0]), Value("Dr. Daniel Mensah"));
    EXPECT_EQ(std::get<Value>(commissions.rows[0][2]), Value(4050.0));
    EXPECT_EQ(std::get<Value>(commissions.rows[0][4]), Value(607.5));
    EXPECT_EQ(std::get<Value>(commissions.rows[1][4]), Value(480.0));
    EXPECT_EQ(std::get<Value>(commissions.rows[0][1]), Value(2));  // referrals are integers

    EXPECT_THAT(shown("Unpaid bills"),
                ElementsAre(ElementsAre("LAB-0002", "Zainab Iqbal", "06 Mar 2025", "Rs 2,250",
                                        "Rs 0", "Rs 2,250"),
                            ElementsAre("="), ElementsAre("Total", "", "", "", "", "Rs 2,250")));
}

TEST_F(ReportsTest, ReportsOverAnEmptyStoreKeepOnlyTheirTotals) {
    // A report with no data still has to build; the two checked next show zeros in their totals
    // rather than dropping the row.
    for (const ReportDef& r : def().reports) EXPECT_TRUE(r.build(store()).rows.empty()) << r.title;
    EXPECT_THAT(shown("Doctor commissions"),
                ElementsAre(ElementsAre("="), ElementsAre("Total", "0", "Rs 0", "", "Rs 0")));
    EXPECT_THAT(shown("Unpaid bills"),
                ElementsAre(ElementsAre("="), ElementsAre("Total", "", "", "", "", "Rs 0")));
    EXPECT_THAT(tiles(), ElementsAre("Orders today=0", "Reports pending=0",
                                     "Revenue this month=Rs 0", "Unpaid bills=Rs 0"));
}

TEST_F(ReportsTest, DailyCollectionGroupsByStoredDateWithUndatedLast) {
    RecordPtr test = addTest({{"name", "A"}, {"price", 1000}});
    const std::pair<Value, Value> orders[] = {{"2025-03-01", 1500.0},
                                              {Value(), 0},
                                              {"2025-03-01", 200.0},
                                              {"2025-02-28", 0},
                                              {"1 March", 0}};
    for (const auto& [date, paid] : orders)
        addItem(addOrder({{"date", date}, {"paid", paid}}), test);
    // Each order holds one item of 1,000. On 1 March the payments add up to 1,700, but what is
    // owed is counted per order: 1,500 paid leaves 0, not minus 500, and 200 paid leaves 800,
    // hence 800 and not 300. "1 March" and no date both show as blank yet stay separate groups,
    // since the stored value is the key.
    EXPECT_THAT(shown("Daily collection"),
                ElementsAre(ElementsAre("01 Mar 2025", "2", "Rs 2,000", "Rs 1,700", "Rs 800"),
                            ElementsAre("28 Feb 2025", "1", "Rs 1,000", "Rs 0", "Rs 1,000"),
                            ElementsAre("", "1", "Rs 1,000", "Rs 0", "Rs 1,000"),    // "1 March"
                            ElementsAre("", "1", "Rs 1,000", "Rs 0", "Rs 1,000")));  // no date
}

TEST_F(ReportsTest, RevenueByTestGroupsByNameAndSkipsMissingTests) {
    RecordPtr a1 = addTest({{"name", "Lipids"}, {"price", 500}});
    RecordPtr a2 = addTest({{"name", "Lipids"}, {"price", 700}});
    RecordPtr b = addTest({{"name", "Sugar"}, {"price", 1200}});
    RecordPtr c = addTest({{"name", "Urea"}, {"price", 1200}});
    // Larger than the 3,600 of all items together, so a revenue that took discounts off could not
    // match.
    RecordPtr order = addOrder({{"discount", 5000}});
    addItem(order, b);
    addItem(order, a1);
    // An item without a test has no name to group by and must add no row.
    addItem(order, nullptr);
    addItem(order, c);
    // The second Lipids record joins the first by name: 500 + 700 = 1,200 ties with Sugar and
    // Urea, leaving the order of first items to decide.
    addItem(order, a2);
    // Discounts do not count; equal revenues keep their first-seen order.
    EXPECT_THAT(shown("Revenue by test"), ElementsAre(ElementsAre("Sugar", "1", "Rs 1,200"),
                                                      ElementsAre("Lipids", "2", "Rs 1,200"),
                                                      ElementsAre("Urea", "1", "Rs 1,200")));
}

TEST_F(ReportsTest, DashboardListsKeepStoreOrder) {
    for (const char* s : {"Reported", "Registered", "In progress", "", "Delivered", "Reported"})
        addOrder({{"status", s}});
    auto count = [&](size_t list) { return def().lists[list].query(store()).size(); };
    EXPECT_EQ(count(0), 3u);
    EXPECT_EQ(count(1), 2u);
    // Compares pointers: the list hands out the store's own record, and the first order in the
    // store comes first although another with the same status follows.
    EXPECT_EQ(def().lists[1].query(store())[0], store().recordsOf("orders")[0]);
}

}  // namespace
}  // namespace medora::testing
