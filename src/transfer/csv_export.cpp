/*
 * Turns record tables and finished reports into CSV text and passes finished text to a save
 * dialog. Both exports first build rows of Values in the order of their headers, then hand them to
 * buildCsv, which sends header and body cells alike through csvCell. Number formatting, the
 * formula guard and quoting therefore sit in that one function. Text is built whole in memory
 * before saveExportFile sees it.
 */
#include "transfer/csv_export.h"

#include <cmath>

#include "app/app_controller.h"
#include "app/formatting.h"
#include "platform/file_dialogs.h"
#include "store/record_store.h"

namespace medora {

namespace {

// The spreadsheet-number reading: a decimal number, or the words NaN and Infinity, with an
// optional sign and white space around.
bool readsAsNumber(std::string_view text) {
    // One sign at most is dropped before the words are compared, so "-Infinity" counts as a number
    // while "--Infinity" does not.
    if (parseDecimal(text)) return true;
    std::string_view s = trimView(text);
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
    return s == "NaN" || s == "Infinity";
}

// A date becomes its key text here, so csvCell only ever has Values to deal with.
Value computedValue(const Computed& value) {
    if (const Date* d = std::get_if<Date>(&value)) return Value(dateKey(*d));
    return std::get<Value>(value);
}

}  // namespace

std::string csvCell(const Value& value) {
    if (value.isNull()) return {};
    if (value.isInt()) return std::to_string(value.asInt());
    if (value.isReal())
        return std::isfinite(value.asReal()) ? formatReal(value.asReal()) : std::string();
    std::string text = value.toText();
    if (!text.empty()) {
        // The guard has to run before the quoting below, which would put a '"' in front and hide
        // the first character. Text =A1,B1 becomes '=A1,B1 and is then written as "'=A1,B1".
        char c = text.front();
        if ((c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r') &&
            !readsAsNumber(text))
            text.insert(text.begin(), '\'');
    }
    // Inner quotes are doubled, so 5" pipe is written as "5"" pipe".
    if (text.find_first_of("\",\r\n") != std::string::npos) {
        std::string quoted = "\"";
        for (char ch : text) {
            if (ch == '"') quoted += '"';
            quoted += ch;
        }
        quoted += '"';
        return quoted;
    }
    return text;
}

std::string buildCsv(const std::vector<std::string>& header,
                     const std::vector<std::vector<Value>>& rows) {
    std::string out = "\xEF\xBB\xBF";
    // Empty cells still get their comma: three nulls give ",,". Rows are not padded to the
    // header's width, so callers must supply one cell per column.
    auto line = [&](const auto& cells, auto&& cellText) {
        bool first = true;
        for (const auto& cell : cells) {
            if (!first) out += ',';
            first = false;
            out += cellText(cell);
        }
        out += '\n';
    };
    line(header, [](const std::string& h) { return csvCell(Value(h)); });
    for (const auto& row : rows) line(row, [](const Value& v) { return csvCell(v); });
    return out;
}

std::string exportTableCsv(const AppController& app, const TableDef& table) {
    const RecordStore& store = app.store();
    bool numbered = table.numberPrefix.has_value();
    std::vector<std::string> header;
    if (numbered) header.push_back("Number");
    for (const FieldDef& f : table.fields) header.push_back(f.label);
    for (const RecordStat& s : table.stats) header.push_back(s.label);

    std::vector<std::vector<Value>> rows;
    for (const RecordPtr& record : store.recordsOf(table.key)) {
        std::vector<Value> row;
        row.reserve(header.size());
        if (numbered) row.emplace_back(textOf(*record, "number"));
        for (const FieldDef& f : table.fields) {
            if (f.type == FieldType::Number || f.type == FieldType::Money ||
                f.type == FieldType::Percent)
                row.emplace_back(numberOf(*record, f.key));
            else
                row.emplace_back(app.formatFieldValue(*record, f.key));
        }
        // A stat without a compute function still takes up a null cell, which keeps later stats
        // under their own labels.
        for (const RecordStat& s : table.stats)
            row.push_back(s.compute ? computedValue(s.compute(*record, store)) : Value());
        rows.push_back(std::move(row));
    }
    return buildCsv(header, rows);
}

std::string tableCsvFileName(const TableDef& table) {
    return table.key + ".csv";
}

std::string reportCsv(const ReportTable& report) {
    std::vector<std::vector<Value>> rows;
    rows.reserve(report.rows.size() + 1);
    auto add = [&](const std::vector<Computed>& cells) {
        std::vector<Value> row;
        row.reserve(cells.size());
        for (const Computed& c : cells) row.push_back(computedValue(c));
        rows.push_back(std::move(row));
    };
    for (const auto& r : report.rows) add(r);
    // Totals go through the same conversion as the other rows and must come last.
    if (report.totals) add(*report.totals);
    return buildCsv(report.columns, rows);
}

// Each run of other characters, including the bytes of non-ASCII letters, shrinks to one dash: "Q1
// / Q2" gives "q1-q2.csv".
std::string reportCsvFileName(std::string_view title) {
    std::string out;
    bool inRun = false;
    for (char c : toLowerAscii(title)) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += c;
            inRun = false;
        } else if (!inRun) {
            out += '-';
            inRun = true;
        }
    }
    return out + ".csv";
}

bool saveExportFile(FileDialogs& dialogs, const std::string& suggestedName,
                    const std::string& text) {
    return dialogs.saveFile(suggestedName, text).has_value();
}

}  // namespace medora
