#pragma once
// CSV files that spreadsheet programs open directly: UTF-8 with a byte-order mark, "," between
// cells, "\n" after every line. Text that a spreadsheet would run as a formula (=SUM(...),
// +cmd, -abc, @x) gets a leading "'"; numbers never do.
//
//   std::string csv = exportTableCsv(app, app.definition().tableByKey("orders"));
//   saveExportFile(dialogs, tableCsvFileName(table), csv);

#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"
#include "model/definition.h"

namespace medora {

class AppController;
class FileDialogs;

// One cell: numbers as their shortest text (250.0, 12; empty when not finite), other values as
// text with the formula guard, quoted when they hold a quote, comma or line break.
std::string csvCell(const Value& value);
std::string buildCsv(const std::vector<std::string>& header,
                     const std::vector<std::vector<Value>>& rows);

// "Number" when the table numbers its records, the field labels, the stat labels; one row per
// record in store order. Numeric fields are written as numbers, others as shown on screen.
std::string exportTableCsv(const AppController& app, const TableDef& table);
std::string tableCsvFileName(const TableDef& table);

// A report as shown on the reports screen, with raw values: dates as 2025-03-07, money as
// plain numbers, then the totals row when there is one.
std::string reportCsv(const ReportTable& report);
// "Revenue by test" → "revenue-by-test.csv".
std::string reportCsvFileName(std::string_view title);

// Hands the text to the save dialog. False when the user cancelled; a failure to write
// propagates, so the caller can say the file was not saved.
bool saveExportFile(FileDialogs& dialogs, const std::string& suggestedName,
                    const std::string& text);

}  // namespace medora
