#pragma once
// What a printed document says, before the page frame lays it out: a header (title, subtitle,
// date line), information lines, table sections, a totals box, notes and signature lines. Every
// text arrives already formatted; the frame only places it.
//
//   DocumentContent bill;
//   bill.title = "Bill";
//   bill.sections.push_back(DocumentTable{.headers = {"Test", "Code", "Price"}, ...});
//   bill.totals = {{"Total", "Rs 2,250"}};
//
// Plain values, low in the layers: the definitions build them (DocumentDef), the controller
// prints them, and the PDF frame lays them out.

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace medora {

// The business printed in every document's header and footer; any member may be empty.
struct BusinessDetails {
    std::string name;
    std::string address;
    std::string phone;
    std::string footer;

    bool operator==(const BusinessDetails&) const = default;
};

struct DocumentTable {
    std::optional<std::string> title;  // an empty title still takes its line
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::optional<std::vector<std::string>> totalsRow;  // printed as an ordinary last row
    std::set<size_t> numericColumns;                    // aligned right

    bool operator==(const DocumentTable&) const = default;
};

using TextPair = std::pair<std::string, std::string>;

struct DocumentContent {
    std::string title;
    std::string subtitle;
    std::string dateLine;
    std::vector<TextPair> info;
    std::vector<DocumentTable> sections;
    std::vector<TextPair> totals;  // empty: no totals box
    std::string notes;             // may hold line breaks
    std::vector<std::string> signatures;

    bool operator==(const DocumentContent&) const = default;
};

}  // namespace medora
