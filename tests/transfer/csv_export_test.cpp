// CSV writing: cells, the formula guard, table and report exports.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/app_controller.h"
#include "store/record_store.h"
#include "support/test_support.h"
#include "transfer/csv_export.h"

namespace medora {
namespace {

using testing::ManualScheduler;
using testing::MemoryDialogs;
using testing::TempDir;

// Text that begins like a formula gets a leading apostrophe so that a spreadsheet shows it instead
// of computing it. Text that reads as a signed number, such as "-12.5e3", stays as it is, while "-
// 5" with its space is guarded.
TEST(CsvCell, WritesNumbersPlainAndGuardsFormulas) {
    const double inf = std::numeric_limits<double>::infinity();
    // The guard comes before the quoting: "=a,b" first becomes '=a,b and is then quoted for its
    // comma. Real numbers need no guard, so -3 stays plain; NaN and infinity leave the cell empty.
    const std::pair<Value, std::string> cases[] = {
        {Value(), ""},
        {Value(12), "12"},
        {Value(-3), "-3"},
        {Value(1200.0), "1200.0"},
        {Value(0.1), "0.1"},
        {Value(std::nan("")), ""},
        {Value(-inf), ""},
        {Value(true), "true"},
        {Value("=SUM(A1:A3)"), "'=SUM(A1:A3)"},
        {Value("-5"), "-5"},
        {Value("+3"), "+3"},
        {Value("-12.5e3"), "-12.5e3"},
        {Value("-Infinity"), "-Infinity"},
        {Value("+NaN"), "+NaN"},
        {Value("-abc"), "'-abc"},
        {Value("- 5"), "'- 5"},
        {Value("@cmd"), "'@cmd"},
        {Value("\tx"), "'\tx"},
        {Value("\r5"), "\"\r5\""},
        {Value("=a,b"), "\"'=a,b\""},
        {Value("a,b"), "\"a,b\""},
        {Value("say \"hi\""), "\"say \"\"hi\"\"\""},
        {Value("two\nlines"), "\"two\nlines\""},
        {Value("plain text"), "plain text"},
        {Value(""), ""},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(csvCell(value), text) << value.toText();
}

// The text starts with the UTF-8 byte order mark and ends its lines with a bare line feed. Headers
// are quoted by the same need as cells, a null value leaves an empty field, and a table without
// rows still gets its header.
TEST(BuildCsv, WritesMarkHeaderAndOneLinePerRow) {
    EXPECT_EQ(buildCsv({"Name", "Amount, Rs"}, {{Value("Asha"), Value(12.5)}, {Value(), Value(3)}}),
              "\xEF\xBB\xBFName,\"Amount, Rs\"\nAsha,12.5\n,3\n");
    EXPECT_EQ(buildCsv({"Name"}, {}), "\xEF\xBB\xBFName\n");
}

class TableExport : public ::testing::Test {
protected:
    TableExport() {
        AppDefinition def = testing::testDefinition();
        // The cast is allowed because def itself is not const. The stats have to be added before
        // def is moved into the app below.
        TableDef& orders = const_cast<TableDef&>(def.tableByKey("orders"));
        // Both stats return constants, so the expected lines do not depend on the record. One
        // gives a date and the other a money amount, to cover both kinds of computed column.
        orders.stats.push_back(RecordStat{
            .label = "Due on", .compute = [](const Record&, const RecordStore&) -> Computed {
                return Date{2025, 3, 9};
            }});
        orders.stats.push_back(RecordStat{
            .label = "Total",
            .compute = [](const Record&, const RecordStore&) -> Computed { return Value(1500.0); },
            .isMoney = true});
        app = testing::makeApp(std::move(def), clock, scheduler, dir.path());
        app->loadAll();
    }
    // Goes through newRecord, so fields the test leaves out get their defaults, such as "Open" or
    // "Walk-in" in the expected lines. The record is returned because an order refers to its
    // person by id.
    RecordPtr put(const std::string& table, ValueMap values) {
        auto r = app->newRecord(app->definition().tableByKey(table), values);
        app->putRecords({r});
        return r;
    }

    // The app is declared last because it is built from the members above it; it is also destroyed
    // first, while they still exist.
    TempDir dir;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    std::unique_ptr<AppController> app;
};

TEST_F(TableExport, WritesNumbersAsNumbersAndOtherFieldsAsShown) {
    const TableDef& orders = app->definition().tableByKey("orders");
    EXPECT_EQ(exportTableCsv(*app, orders), "\xEF\xBB\xBFNumber,Person,Date,Status,Due on,Total\n");

    // The born year is given as text and still comes out as the number 1985.0. The flag is
    // stricter: the boolean true shows as Yes, but Ravi's text "true" shows as No.
    auto asha = put("people", {{"name", Value("=Asha, K")},
                               {"vip", Value(true)},
                               {"share", Value(12)},
                               {"born", Value("1985")},
                               {"since", Value("2024-03-05")}});
    put("people", {{"name", Value("Ravi")}, {"vip", Value("true")}, {"count", Value(2000)}});
    put("orders", {{"number", Value("ORD-0001")},
                   {"person", Value(asha->id)},
                   {"date", Value("2025-03-07")}});
    put("tests", {{"name", Value("CBC")}, {"price", Value(1200)}});

    EXPECT_EQ(exportTableCsv(*app, app->definition().tableByKey("people")),
              "\xEF\xBB\xBFName,Year of birth,Age (years),Count,Share,VIP,Since,Kind,Empty choice\n"
              "\"'=Asha, K\",1985.0,0.0,0.0,12.0,Yes,05 Mar 2024,Walk-in,\n"
              "Ravi,0.0,0.0,2000.0,0.0,No,07 Mar 2025,Walk-in,\n");
    // The person's id is replaced by the name, which is then guarded and quoted. A date field
    // appears as shown on screen, 07 Mar 2025, while the computed date is written as 2025-03-09
    // and the money total as a plain number.
    EXPECT_EQ(exportTableCsv(*app, orders),
              "\xEF\xBB\xBFNumber,Person,Date,Status,Due on,Total\n"
              "ORD-0001,\"'=Asha, K\",07 Mar 2025,Open,2025-03-09,1500.0\n");
    EXPECT_EQ(exportTableCsv(*app, app->definition().tableByKey("tests")),
              "\xEF\xBB\xBFTest name,Price\nCBC,1200.0\n");
    EXPECT_EQ(tableCsvFileName(orders), "orders.csv");
}

// Cells keep their own number type here: 1250.0 has its decimal, while the integer 300 stays 300.
// Marking column 2 as money adds no currency sign or grouping.
TEST(ReportCsv, WritesRawValuesAndTheTotalsRow) {
    ReportTable report;
    report.columns = {"Date", "Test", "Amount"};
    report.rows = {{Date{2025, 3, 7}, Value("=HYPERLINK(x)"), Value(1250.0)},
                   {Date{2025, 3, 8}, Value("Lipid, full"), Value(300)}};
    report.totals = std::vector<Computed>{Value("Total"), Value(), Value(1550.0)};
    report.moneyColumns = {2};
    // The mark is a separate literal because the D of "Date" is a hex digit and would be read as
    // part of the last escape.
    EXPECT_EQ(reportCsv(report),
              "\xEF\xBB\xBF"
              "Date,Test,Amount\n2025-03-07,'=HYPERLINK(x),1250.0\n2025-03-08,\"Lipid, full\",300\n"
              "Total,,1550.0\n");
    // Letters are lowered and a run of other characters becomes one hyphen, also at the ends: the
    // two leading spaces give "-" and so does "!! ".
    const std::pair<const char*, const char*> names[] = {
        {"Daily collection", "daily-collection.csv"},
        {"Revenue by test", "revenue-by-test.csv"},
        {"  Unpaid bills!! ", "-unpaid-bills-.csv"},
        {"Doctor commissions (March)", "doctor-commissions-march-.csv"},
    };
    for (const auto& [title, file] : names) EXPECT_EQ(reportCsvFileName(title), file);
}

TEST(SaveExportFile, HandsTheTextToTheSaveDialog) {
    MemoryDialogs dialogs;
    EXPECT_TRUE(saveExportFile(dialogs, "orders.csv", "\xEF\xBB\xBFNumber\n"));
    EXPECT_EQ(dialogs.savedName, "orders.csv");
    EXPECT_EQ(dialogs.savedBytes, "\xEF\xBB\xBFNumber\n");
    // Cancelling is reported as false, not as an exception.
    dialogs.cancelSave = true;
    EXPECT_FALSE(saveExportFile(dialogs, "orders.csv", "x"));
}

}  // namespace
}  // namespace medora
