/*
 * Checks how a computed report becomes a printable document. reportToDocumentTable turns typed
 * cells into text with the given money format, fits each row to the number of columns and notes
 * which columns hold numbers. reportPrintout then wraps that one table with a title and a date
 * line. The expected values are written out as text, so a change in date, number or money format
 * shows here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "documents/report_printout.h"

namespace medora {
namespace {

using ::testing::ElementsAre;

TEST(ReportToDocumentTable, FormatsCellsPadsAndCutsRowsAndFindsNumericColumns) {
    ReportTable report;
    report.columns = {"Date", "Name", "Count", "Amount"};
    // Columns count from 0, so this is Amount.
    report.moneyColumns = {3};
    // Four columns, but the rows have 4, 2 and 5 cells: the second is padded with empty text and
    // the third loses "cut".
    report.rows = {
        {Date{2025, 3, 5}, Value("Haemoglobin"), Value(3), Value(1250.5)},
        {Value(), Value("Short")},
        {Value("x"), Value("y"), Value(3.5), Value(0), Value("cut")},
    };
    report.totals = std::vector<Computed>{Value("Total"), Value(""), Value(""), Value(99)};
    DocumentTable t = reportToDocumentTable(report, MoneyFormat{"Rs", 2});
    EXPECT_FALSE(t.title);
    EXPECT_THAT(t.headers, ElementsAre("Date", "Name", "Count", "Amount"));
    // The same kind of value prints by its column: 3 stays "3" and 3.5 becomes "3.50" in Count,
    // while 0 in Amount becomes "Rs 0.00".
    EXPECT_THAT(t.rows, ElementsAre(ElementsAre("05 Mar 2025", "Haemoglobin", "3", "Rs 1,250.50"),
                                    ElementsAre("", "Short", "", ""),
                                    ElementsAre("x", "y", "3.50", "Rs 0.00")));
    ASSERT_TRUE(t.totalsRow);
    EXPECT_THAT(*t.totalsRow, ElementsAre("Total", "", "", "Rs 99.00"));
    // Count and Amount stay numeric although the second row has no cells for them.
    EXPECT_EQ(t.numericColumns, (std::set<size_t>{2, 3}));
}

TEST(ReportToDocumentTable, TotalsDoNotMakeAColumnNumeric) {
    ReportTable report;
    report.columns = {"Order", "Due"};
    // Due holds text in its only row, so the 5 in the totals must not turn it into a numeric
    // column.
    report.rows = {{Value("LAB-0001"), Value("none")}};
    report.totals = std::vector<Computed>{Value("Total"), Value(5)};
    DocumentTable t = reportToDocumentTable(report, MoneyFormat{"Rs", 0});
    EXPECT_TRUE(t.numericColumns.empty());
    EXPECT_FALSE(reportToDocumentTable(ReportTable{.columns = {"A"}}, {}).totalsRow);
}

TEST(ReportPrintout, TheTitleAsItIsTodayAndTheOneTableAndNothingElse) {
    ReportTable report{.columns = {"Doctor", "Commission"}, .moneyColumns = {1}};
    report.rows = {{Value("Dr. Sana Qureshi"), Value(480)}};
    const DocumentContent printout =
        reportPrintout("Doctor commissions", report, MoneyFormat{"Rs", 0}, Date{2025, 3, 5});
    EXPECT_EQ(printout.title, "Doctor commissions");
    EXPECT_EQ(printout.dateLine, "05 Mar 2025");
    ASSERT_EQ(printout.sections.size(), 1u);
    EXPECT_EQ(printout.sections[0], reportToDocumentTable(report, MoneyFormat{"Rs", 0}));
    // Every field not named here has its default value, so the comparison fails as soon as the
    // printout fills in anything more, such as a second block of text.
    EXPECT_EQ(printout, (DocumentContent{.title = printout.title,
                                         .dateLine = printout.dateLine,
                                         .sections = printout.sections}));
}

}  // namespace
}  // namespace medora
