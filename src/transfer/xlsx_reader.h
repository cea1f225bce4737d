#pragma once
// Reads the first worksheet of an XLSX workbook into rows of text, as spreadsheet programs
// show them: shared and inline strings, TRUE/FALSE for booleans, nothing for error cells, and
// dates (cells styled with a date format) as year-month-day text.
//
//   TextRows rows = readXlsxRows(bytes);   // throws ImportError with the sentence to show

#include <string>
#include <string_view>

#include "transfer/text_rows.h"

namespace medora {

TextRows readXlsxRows(std::string_view bytes);

// A spreadsheet day number as a date text: 45292 → "2024-01-01" (1900 system); anything that
// is not a number, or further than 2958466 days out, comes back unchanged.
std::string serialDateText(std::string_view value, bool date1904);

// Whether a number format code shows a date or time ("dd/mm/yyyy", "[$-409]mmm d", "h:mm"),
// once quoted literals, escaped characters and bracketed tags are removed.
bool isDateFormatCode(std::string_view code);
bool isBuiltInDateFormat(long long id);

}  // namespace medora
