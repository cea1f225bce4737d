/*
 * Reads the first worksheet of a workbook into rows of text. readXlsxRows takes the parts in a
 * fixed order: the workbook names the sheet and the date system, its relationships give the
 * sheet's part, shared strings and styles are loaded, and the sheet comes last because its cells
 * refer to both by index. The handlers for strings, styles and cells track their place by element
 * depth, which counts from 1 and leaves 0 free to mean "outside". Date cells leave as
 * year-month-day text, and blank rows are left out.
 */
#include "transfer/xlsx_reader.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "base/date.h"
#include "base/value.h"
#include "transfer/csv_reader.h"
#include "transfer/import_error.h"
#include "transfer/xlsx_archive.h"
#include "transfer/xml_part.h"

namespace medora {

namespace {

constexpr size_t kMaxColumns = 16384;  // A to XFD
constexpr size_t kColumnCap = 1048576;
// Shared strings can be repeated in any number of cells; what the rows may hold in all is
// bounded like everything else an archive produces.
constexpr size_t kMaxRowText = XlsxArchive::kMaxTotalBytes;

// Reads attribute and cell numbers strictly: " +12 " gives 12, while a null pointer, "", "-" and
// "1.5" give nothing. Callers can pass findAttribute's result straight in.
std::optional<long long> wholeNumber(const char* text) {
    if (!text) return std::nullopt;
    std::string_view s = trimView(text);
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) return std::nullopt;
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        // Refuses before multiplying, so v * 10 plus a digit cannot overflow.
        if (v > (INT64_MAX - 9) / 10) return std::nullopt;
        v = v * 10 + (s[i] - '0');
    }
    return negative ? -v : v;
}

// Picks up the first sheet listed and the date system. Without an id attribute relationshipId
// stays empty, which sends sheetPartName to its fallback.
struct WorkbookHandler : XmlHandler {
    bool sheetFound = false;
    std::string relationshipId;
    bool workbookPrSeen = false;
    bool date1904 = false;

    void startElement(std::string_view name, const char** attributes) override {
        if (name == "sheet" && !sheetFound) {
            sheetFound = true;
            for (const char** a = attributes; *a; a += 2) {
                std::string_view attr(a[0]);
                // The namespace prefix is free to vary, so "r:id" and "x:id" both match; "sheetId"
                // does not.
                if (attr == "id" || (attr.size() >= 3 && attr.substr(attr.size() - 3) == ":id")) {
                    relationshipId = a[1];
                    break;
                }
            }
        } else if (name == "workbookPr" && !workbookPrSeen) {
            workbookPrSeen = true;
            if (const char* v = findAttribute(attributes, "date1904")) {
                std::string lower = toLowerAscii(v);
                date1904 = lower == "1" || lower == "true";
            }
        }
    }
    void endElement(std::string_view) override {}
    void text(std::string_view) override {}
};

struct RelationshipsHandler : XmlHandler {
    explicit RelationshipsHandler(std::string id) : id(std::move(id)) {}
    std::string id;
    std::optional<std::string> target;

    void startElement(std::string_view name, const char** attributes) override {
        if (target || name != "Relationship") return;
        const char* relId = findAttribute(attributes, "Id");
        if (relId && id == relId) {
            const char* t = findAttribute(attributes, "Target");
            target = t ? t : "";
        }
    }
    void endElement(std::string_view) override {}
    void text(std::string_view) override {}
};

// Collects the direct text of every "t" element inside the current item (an "si", or a cell).
class TextRuns {
public:
    void start(std::string_view name, size_t depth) {
        if (name == "t") tDepths_.push_back(depth);
    }
    void end(size_t depth) {
        if (!tDepths_.empty() && tDepths_.back() == depth) tDepths_.pop_back();
    }
    // True only directly inside the innermost open "t": text of another element nested in it is
    // left out.
    bool capturing(size_t depth) const { return !tDepths_.empty() && tDepths_.back() == depth; }
    void reset() { tDepths_.clear(); }

private:
    std::vector<size_t> tDepths_;
};

// Joins the runs of each "si" into one string in the arena. An item with runs "Ann" and " Lee"
// becomes "Ann Lee"; an item without text still gets an entry, because cells find strings by
// position.
struct SharedStringsHandler : XmlHandler {
    std::string arena;
    std::vector<std::pair<size_t, size_t>> strings;  // offset, length
    size_t depth = 0;
    size_t siDepth = 0;  // 0 outside an "si"
    size_t start = 0;
    TextRuns runs;

    std::string_view at(size_t index) const {
        return std::string_view(arena).substr(strings[index].first, strings[index].second);
    }
    void startElement(std::string_view name, const char**) override {
        ++depth;
        if (siDepth == 0) {
            if (name == "si") {
                siDepth = depth;
                start = arena.size();
                runs.reset();
            }
        } else {
            runs.start(name, depth);
        }
    }
    void endElement(std::string_view) override {
        if (siDepth == depth) {
            strings.emplace_back(start, arena.size() - start);
            siDepth = 0;
        } else if (siDepth) {
            runs.end(depth);
        }
        --depth;
    }
    void text(std::string_view t) override {
        if (siDepth && runs.capturing(depth)) arena.append(t);
    }
};

// Works out which cell styles show dates. A cell's style number is a position in the first
// "cellXfs", so "xf" elements elsewhere are not counted.
struct StylesHandler : XmlHandler {
    std::unordered_set<long long> customDateFormats;
    std::vector<std::optional<long long>> xfFormats;
    bool cellXfsSeen = false;
    size_t cellXfsDepth = 0;  // 0 outside the first "cellXfs"
    size_t depth = 0;

    void startElement(std::string_view name, const char** attributes) override {
        ++depth;
        if (name == "numFmt") {
            auto id = wholeNumber(findAttribute(attributes, "numFmtId"));
            const char* code = findAttribute(attributes, "formatCode");
            if (id && isDateFormatCode(code ? code : "")) customDateFormats.insert(*id);
        } else if (name == "cellXfs" && !cellXfsSeen) {
            cellXfsSeen = true;
            cellXfsDepth = depth;
        } else if (name == "xf" && cellXfsDepth) {
            // A missing or unreadable id still takes a place, or the styles after it would shift
            // by one.
            xfFormats.push_back(wholeNumber(findAttribute(attributes, "numFmtId")));
        }
    }
    void endElement(std::string_view) override {
        if (depth == cellXfsDepth) cellXfsDepth = 0;
        --depth;
    }
    void text(std::string_view) override {}

    std::vector<bool> dateStyles() const {
        std::vector<bool> out(xfFormats.size());
        for (size_t i = 0; i < xfFormats.size(); ++i) {
            const auto& id = xfFormats[i];
            out[i] = id && (isBuiltInDateFormat(*id) || customDateFormats.count(*id));
        }
        return out;
    }
};

// Turns sheet events into rows. Between startCell and endCell, child elements only feed value_
// (the first "v") and inline_ (the "t" runs); what they mean is settled in endCell, once type,
// style and text are complete. The references passed in are kept, so the strings and styles must
// outlive the handler.
class SheetHandler : public XmlHandler {
public:
    SheetHandler(const SharedStringsHandler& shared, const std::vector<bool>& dateStyles,
                 bool date1904)
        : shared_(shared), dateStyles_(dateStyles), date1904_(date1904) {}

    TextRows rows;

    void startElement(std::string_view name, const char** attributes) override {
        ++depth_;
        if (cellDepth_) {
            if (name == "v" && !valueDepth_ && !valueSeen_) valueDepth_ = depth_;
            runs_.start(name, depth_);
            return;
        }
        if (name == "row" && !rowDepth_) {
            rowDepth_ = depth_;
            nextColumn_ = 0;
        } else if (name == "c" && rowDepth_) {
            startCell(attributes);
        }
    }

    void endElement(std::string_view) override {
        if (cellDepth_) {
            if (depth_ == cellDepth_) {
                endCell();
            } else {
                if (depth_ == valueDepth_) {
                    valueDepth_ = 0;
                    valueSeen_ = true;
                }
                runs_.end(depth_);
            }
        } else if (depth_ == rowDepth_) {
            endRow();
        }
        --depth_;
    }

    void text(std::string_view t) override {
        if (!cellDepth_) return;
        if (depth_ == valueDepth_) value_.append(t);
        if (runs_.capturing(depth_)) inline_.append(t);
    }

private:
    void startCell(const char** attributes) {
        cellDepth_ = depth_;
        valueDepth_ = 0;
        valueSeen_ = false;
        value_.clear();
        inline_.clear();
        runs_.reset();
        type_.clear();
        style_.reset();

        size_t column = nextColumn_;
        // Only the letters of a reference count: "C5" gives column 2 and "AB7" gives 1 * 26 + 2 -
        // 1 = 27. Without letters the cell follows the previous one.
        if (const char* ref = findAttribute(attributes, "r")) {
            size_t number = 0;
            bool letters = false;
            for (const char* p = ref; (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'); ++p) {
                letters = true;
                int digit = (*p >= 'a' ? *p - 'a' : *p - 'A') + 1;
                // Clamped at each step, so a long run of letters cannot overflow.
                number = std::min(number * 26 + static_cast<size_t>(digit), kColumnCap + 1);
            }
            if (letters) column = std::min(number - 1, kColumnCap);
        }
        column_ = column;
        nextColumn_ = column + 1;
        if (const char* t = findAttribute(attributes, "t")) type_ = t;
        style_ = wholeNumber(findAttribute(attributes, "s"));
    }

    void endCell() {
        cellDepth_ = 0;
        if (column_ >= kMaxColumns) return;
        std::string_view text;
        std::string converted;
        if (type_ == "inlineStr") {
            text = inline_;
        } else if (type_ == "s") {
            auto index = wholeNumber(trim(value_).c_str());
            if (index && *index >= 0 && static_cast<size_t>(*index) < shared_.strings.size())
                text = shared_.at(static_cast<size_t>(*index));
        } else if (type_ == "b") {
            text = value_ == "1" ? "TRUE" : "FALSE";
        } else if (type_ == "e") {
        } else {
            // Numbers, formula text and other types keep the value as written, unless a date style
            // applies: 45292 then becomes 2024-01-01.
            text = value_;
            if (!text.empty() && style_ && *style_ >= 0 &&
                static_cast<size_t>(*style_) < dateStyles_.size() &&
                dateStyles_[static_cast<size_t>(*style_)]) {
                converted = serialDateText(text, date1904_);
                text = converted;
            }
        }
        // Empty text, as for an error cell, stores nothing but still counts towards the row's
        // width.
        rows.addCell(column_, text);
        if (rows.textBytes() > kMaxRowText)
            throw ImportError("This XLSX file is too large to open safely.");
    }

    void endRow() {
        rowDepth_ = 0;
        // Blank rows vanish, so row numbers in the result need not match the sheet's, and they do
        // not count towards the limit.
        if (rows.openRowIsBlank()) {
            rows.discardRow();
            return;
        }
        // Checked before the row is added: exactly kMaxImportRows rows pass, the header row
        // included.
        if (rows.size() == kMaxImportRows) throw ImportError("The file has more than 200000 rows.");
        rows.endRow();
    }

    const SharedStringsHandler& shared_;
    const std::vector<bool>& dateStyles_;
    bool date1904_;

    size_t depth_ = 0;
    size_t rowDepth_ = 0;    // 0 outside a "row"
    size_t cellDepth_ = 0;   // 0 outside a "c"
    size_t valueDepth_ = 0;  // depth of the first "v" while inside it
    bool valueSeen_ = false;
    size_t nextColumn_ = 0;
    size_t column_ = 0;
    std::string type_;
    std::optional<long long> style_;
    std::string value_;
    std::string inline_;
    TextRuns runs_;
};

// Resolves the sheet's relationship to an archive name. A missing id, relationships part, match or
// target each lead to the usual sheet1.xml.
std::string sheetPartName(XlsxArchive& zip, const std::string& relationshipId) {
    const std::string fallback = "xl/worksheets/sheet1.xml";
    if (relationshipId.empty()) return fallback;
    auto rels = zip.read("xl/_rels/workbook.xml.rels");
    if (!rels) return fallback;
    RelationshipsHandler handler(relationshipId);
    parseXmlPart(std::move(*rels), "workbook relationships", handler);
    if (!handler.target || handler.target->empty()) return fallback;
    const std::string& target = *handler.target;
    // A target is relative to the xl folder unless it starts with a slash: "worksheets/sheet2.xml"
    // and "/xl/worksheets/sheet2.xml" both give "xl/worksheets/sheet2.xml", the form the archive's
    // keys have.
    return normaliseEntryName(target.front() == '/' ? target : "xl/" + target);
}

}  // namespace

// Format ids the spreadsheet format defines itself, so styles.xml may use them without a "numFmt"
// to inspect.
bool isBuiltInDateFormat(long long id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

// Looks for a date or time letter once text that merely contains such letters is out of the way:
// "yyyy-mm-dd" passes, while "[Red]0" and a 0 followed by a quoted "days" do not.
bool isDateFormatCode(std::string_view code) {
    // Removed in this order: "quoted literals", \x escapes, [bracketed tags].
    std::string noQuotes;
    for (size_t i = 0; i < code.size(); ++i) {
        if (code[i] == '"') {
            size_t close = code.find('"', i + 1);
            if (close != std::string_view::npos) {
                i = close;
                continue;
            }
        }
        noQuotes += code[i];
    }
    std::string noEscapes;
    for (size_t i = 0; i < noQuotes.size(); ++i) {
        if (noQuotes[i] == '\\' && i + 1 < noQuotes.size()) {
            ++i;
            continue;
        }
        noEscapes += noQuotes[i];
    }
    for (size_t i = 0; i < noEscapes.size(); ++i) {
        char c = noEscapes[i];
        if (c == '[') {
            size_t close = noEscapes.find(']', i + 1);
            if (close != std::string::npos) {
                i = close;
                continue;
            }
        }
        switch (c) {
            case 'y':
            case 'Y':
            case 'm':
            case 'M':
            case 'd':
            case 'D':
            case 'h':
            case 'H':
            case 's':
            case 'S':
                return true;
            default:
                break;
        }
    }
    return false;
}

std::string serialDateText(std::string_view value, bool date1904) {
    auto number = parseDecimal(value);
    // Text that is no number, or lies beyond the limit, comes back unchanged. The limit also keeps
    // the product below within about 2.6e14, far inside int64_t.
    if (!number || !std::isfinite(*number) || std::fabs(*number) > 2958466)
        return std::string(value);
    constexpr int64_t kDayMillis = 86400000;
    // Rounding to milliseconds first lets 45291.9999999999 count as day 45292 instead of losing a
    // day to floating-point error.
    int64_t millis = std::llround(*number * static_cast<double>(kDayMillis));
    int64_t days = millis / kDayMillis;
    // Division truncates towards zero, so negative times are moved down: -0.25 gives 0, then -1,
    // the day before the base.
    if (millis % kDayMillis < 0) --days;
    // Spreadsheets count a 29 February 1900 that never existed; starting at 30 December 1899 makes
    // serials from 61 on come out right, 61 being 1 March 1900. In the 1904 system serial 0 is 1
    // January 1904.
    Date base = date1904 ? Date{1904, 1, 1} : Date{1899, 12, 30};
    Date d = addDays(base, days);
    std::string out = std::to_string(d.year);
    out += '-';
    if (d.month < 10) out += '0';
    out += std::to_string(d.month);
    out += '-';
    if (d.day < 10) out += '0';
    out += std::to_string(d.day);
    return out;
}

TextRows readXlsxRows(std::string_view bytes) {
    XlsxArchive zip(bytes);

    auto workbook = zip.read("xl/workbook.xml");
    if (!workbook) throw ImportError("The XLSX file is missing xl/workbook.xml.");
    WorkbookHandler book;
    parseXmlPart(std::move(*workbook), "workbook metadata", book);
    if (!book.sheetFound) throw ImportError("No worksheet was found in this XLSX file.");
    std::string sheetPart = sheetPartName(zip, book.relationshipId);

    // Shared strings and styles are optional: without them "s" cells come out empty and no number
    // is read as a date.
    SharedStringsHandler shared;
    if (auto part = zip.read("xl/sharedStrings.xml"))
        parseXmlPart(std::move(*part), "shared strings", shared);

    std::vector<bool> dateStyles;
    if (auto part = zip.read("xl/styles.xml")) {
        StylesHandler styles;
        parseXmlPart(std::move(*part), "styles", styles);
        dateStyles = styles.dateStyles();
    }

    auto sheet = zip.read(sheetPart);
    if (!sheet) throw ImportError("The XLSX file is missing " + sheetPart + ".");
    SheetHandler handler(shared, dateStyles, book.date1904);
    parseXmlPart(std::move(*sheet), "first worksheet", handler);
    // A member is not moved implicitly on return, so without std::move the rows would be copied.
    return std::move(handler.rows);
}

}  // namespace medora
