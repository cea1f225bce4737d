#pragma once
// A file chosen for import, read into header names and data rows: CSV, TSV and text files by
// the CSV reader, XLSX workbooks by the XLSX reader. Nothing here touches the store.
//
//   ImportSheet sheet = readImportFile(bytes, "patients.xlsx");   // or ImportError
//   sheet.headers;               // {"patientno", "name", "name_2", "column4"}
//   sheet.value(0, "name");      // trimmed text of the first data row under "name"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/text_rows.h"

namespace medora {

constexpr size_t kMaxImportFileBytes = 15728640;  // "15 MB" in messages
// Header cells past the last column a spreadsheet can hold are ignored.
constexpr size_t kMaxImportColumns = 16384;

struct ImportSheet {
    // One normalised, unique name per column of the first row.
    std::vector<std::string> headers;
    // The data rows; cell (row, position of a header) is the trimmed text under that header.
    TextRows rows;

    size_t rowCount() const { return rows.size(); }
    std::string_view cell(size_t row, size_t column) const { return rows.cell(row, column); }
    // The text under the header name; empty when the row is short or there is no such header.
    std::string_view value(size_t row, std::string_view header) const;
};

// Trims, lower-cases and keeps only a-z and 0-9: "Patient No." → "patientno".
std::string normaliseHeader(std::string_view text);

// Throws ImportError: empty file, larger than 15 MB, old .xls, no data row, or whatever the
// CSV or XLSX reader refuses.
ImportSheet readImportFile(std::string_view bytes, std::string_view fileName);
// The same, taking the bytes: a UTF-8 text file becomes the sheet's text in place, without a
// copy of the whole file.
ImportSheet readImportBytes(std::string bytes, std::string_view fileName);

// Header names for a first row: normalised, "column3" for empty ones, "column_3" for names a
// script engine treats specially, and "name_2", "name_3" for repeats.
std::vector<std::string> headerNames(const std::vector<std::string>& cells);

}  // namespace medora
