/*
 * Turns a computed report into a printable document with a single table. Body rows and the
 * optional totals row go through the same row formatter, so each has exactly one text per header
 * column, while the raw body cells are inspected alongside for numbers.
 */
#include "documents/report_printout.h"

#include "app/formatting.h"

namespace medora {

namespace {

std::vector<std::string> formatRow(const std::vector<Computed>& row, const ReportTable& report,
                                   const MoneyFormat& money) {
    std::vector<std::string> out;
    out.reserve(report.columns.size());
    // The columns drive the loop: with three columns, a row of two cells gains an empty text and a
    // row of four loses its last.
    for (size_t i = 0; i < report.columns.size(); ++i)
        out.push_back(i < row.size()
                          ? formatComputedValue(row[i], report.moneyColumns.count(i) > 0, money)
                          : std::string());
    return out;
}

bool isNumberCell(const Computed& cell) {
    const Value* v = std::get_if<Value>(&cell);
    return v && v->isNumber();
}

}  // namespace

DocumentTable reportToDocumentTable(const ReportTable& report, const MoneyFormat& money) {
    DocumentTable table;
    table.headers = report.columns;
    table.rows.reserve(report.rows.size());
    for (const auto& row : report.rows) {
        table.rows.push_back(formatRow(row, report, money));
        // Both bounds are needed, since a row may be shorter or longer than the header. One number
        // marks the whole column.
        for (size_t i = 0; i < row.size() && i < report.columns.size(); ++i)
            if (isNumberCell(row[i])) table.numericColumns.insert(i);
    }
    if (report.totals) table.totalsRow = formatRow(*report.totals, report, money);
    return table;
}

DocumentContent reportPrintout(const std::string& title, const ReportTable& report,
                               const MoneyFormat& money, const Date& today) {
    DocumentContent printout{.title = title, .dateLine = formatDate(today)};
    printout.sections.push_back(reportToDocumentTable(report, money));
    return printout;
}

}  // namespace medora
