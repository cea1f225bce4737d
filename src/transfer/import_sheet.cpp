/*
 * Turns the bytes of an import file into a sheet of normalised header names and data rows. The
 * size is checked first, then the file name and leading bytes choose the xlsx or the
 * delimited-text reader. Both yield TextRows, whose first row becomes the headers and is then
 * dropped. The two public entry points share this path and differ only in whether the byte buffer
 * may be taken over.
 */
#include "transfer/import_sheet.h"

#include <algorithm>
#include <unordered_map>

#include "base/value.h"
#include "transfer/csv_reader.h"
#include "transfer/import_error.h"
#include "transfer/text_decoding.h"
#include "transfer/xlsx_reader.h"

namespace medora {

// The header must match exactly, so pass it normalised. An unknown header gives an empty view,
// just as an empty cell would.
std::string_view ImportSheet::value(size_t row, std::string_view header) const {
    auto it = std::find(headers.begin(), headers.end(), header);
    if (it == headers.end()) return {};
    return cell(row, static_cast<size_t>(it - headers.begin()));
}

// Keeps ASCII letters and digits only: "Unit price (EUR)" becomes "unitpriceeur", and a header
// written wholly in another script becomes empty.
std::string normaliseHeader(std::string_view text) {
    std::string out;
    for (char c : trimView(text)) {
        if (c >= 'A' && c <= 'Z')
            out += static_cast<char>(c + 32);
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out += c;
    }
    return out;
}

std::vector<std::string> headerNames(const std::vector<std::string>& cells) {
    std::vector<std::string> names;
    names.reserve(cells.size());
    std::unordered_map<std::string, size_t> seen;
    for (size_t p = 0; p < cells.size(); ++p) {
        // Collapsing white space first changes nothing here: normalising drops every blank.
        std::string name = normaliseHeader(cells[p]);
        if (name.empty()) {
            name = "column" + std::to_string(p + 1);
        } else if (name == "__proto__" || name == "prototype" || name == "constructor") {
            name = "column_" + std::to_string(p + 1);
        }
        // Repeats are counted per base name: "Name", "name", "NAME" give name, name_2, name_3. A
        // header typed as "name_2" normalises to name2, so it does not clash with the suffixed
        // form.
        size_t& count = seen[name];
        ++count;
        if (count > 1) name += "_" + std::to_string(count);
        names.push_back(std::move(name));
    }
    return names;
}

namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// `owned`, when given, holds `bytes` and may be taken for the text.
ImportSheet readImport(std::string_view bytes, std::string_view fileName, std::string* owned) {
    if (bytes.empty()) throw ImportError("The file is empty.");
    if (bytes.size() > kMaxImportFileBytes) throw ImportError("The file is larger than 15 MB.");
    std::string name = toLowerAscii(fileName);
    TextRows rows;
    bool trimmed = false;
    // Zip archives start with "PK", so a workbook is recognised even under another extension. This
    // test comes before the .xls one, so such content named .xls is read too.
    if (endsWith(name, ".xlsx") || endsWith(name, ".xlsm") ||
        (bytes.size() >= 5 && bytes.substr(0, 2) == "PK")) {
        rows = readXlsxRows(bytes);
    } else if (endsWith(name, ".xls")) {
        throw ImportError("Old .xls files are not supported. Save the file as .xlsx or .csv.");
    } else {
        auto text = textInPlace(bytes);
        // Most files are UTF-8 already: the cells point into their one copy of the text.
        if (text && owned) {
            // The offset is computed before erase moves the bytes; afterwards neither `text` nor
            // `bytes` may be used.
            owned->erase(0,
                         static_cast<size_t>(text->data() - owned->data()));  // a byte-order mark
            rows = parseCsv(std::move(*owned), CsvCells::Trimmed);
        } else {
            rows = parseCsv(text ? std::string(*text) : decodeText(bytes), CsvCells::Trimmed);
        }
        trimmed = true;
    }
    if (rows.size() < 2)
        throw ImportError("The file needs a header row and at least one data row.");

    std::vector<std::string> first = rows.row(0);
    if (first.size() > kMaxImportColumns) first.resize(kMaxImportColumns);
    ImportSheet sheet;
    sheet.headers = headerNames(first);
    if (!trimmed) rows.trimCells();
    // Both readers already left out rows without text, so every later row is a data row.
    sheet.rows = std::move(rows);
    // The headers were copied into strings above, so dropping their row leaves them intact and
    // makes row 0 the first data row.
    sheet.rows.dropFirstRow();
    return sheet;
}

}  // namespace

ImportSheet readImportFile(std::string_view bytes, std::string_view fileName) {
    return readImport(bytes, fileName, nullptr);
}

ImportSheet readImportBytes(std::string bytes, std::string_view fileName) {
    const std::string_view view = bytes;
    return readImport(view, fileName, &bytes);
}

}  // namespace medora
