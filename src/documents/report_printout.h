#pragma once
// A report of the reports screen on paper: its table with the cells formatted as on screen,
// under the report's title and the day it was printed.
//
//   DocumentContent printout = reportPrintout(report.title, report.build(store),
//                                             app.moneyFormat(), clock.localToday());

#include <string>

#include "base/date.h"
#include "model/definition.h"
#include "model/document_content.h"

namespace medora {

// A report table as printed: cells formatted as on screen (money columns with the symbol of
// `money`), rows cut or padded to the columns, numeric columns from the body rows only.
DocumentTable reportToDocumentTable(const ReportTable& report, const MoneyFormat& money);

// The title as it is, today's date as the date line, and the one table; nothing else.
DocumentContent reportPrintout(const std::string& title, const ReportTable& report,
                               const MoneyFormat& money, const Date& today);

}  // namespace medora
