/*
 * Turns stored records into the text that lists display, and picks which records a list holds.
 * listRecords takes a table's records, orders them, then drops those that fail the filter or the
 * search; the search runs over formatted values, not stored ones. recordRow joins title, summary
 * and badge for one record, looking the table up by the key the record carries. The last two
 * functions follow parent fields from a table or record down to its children.
 */
#include "core/record_rows.h"

#include <algorithm>

#include "core/formatting.h"
#include "l10n/text_case.h"
#include "l10n/translate.h"

namespace medora {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Whether `text`, lower-cased, contains `lowerNeedle`; without building the lower-cased copy
// when the text is plain ASCII, as most values are.
bool containsLowered(std::string_view text, std::string_view lowerNeedle) {
    if (lowerNeedle.empty()) return true;
    // Byte-wise folding covers only A to Z, so text with any other letter goes through the full
    // lower-casing, which costs a copy.
    if (!isAscii(text)) return lowerCaseText(text).find(lowerNeedle) != std::string::npos;
    // Must precede the subtraction: sizes are unsigned, so a needle longer than the text would
    // wrap to a huge last start.
    if (text.size() < lowerNeedle.size()) return false;
    // Ten characters and a needle of three give 7, so text[i + j] reaches index 9 at most.
    const size_t last = text.size() - lowerNeedle.size();
    for (size_t i = 0; i <= last; ++i) {
        if (lowerAscii(text[i]) != lowerNeedle[0]) continue;
        size_t j = 1;
        while (j < lowerNeedle.size() && lowerAscii(text[i + j]) == lowerNeedle[j]) ++j;
        if (j == lowerNeedle.size()) return true;
    }
    return false;
}

}  // namespace

// The first Choice field in table order is the one a list filters by. Null when the table has
// none, and listRecords then ignores the filter it was given.
const FieldDef* filterFieldOf(const TableDef& table) {
    for (const FieldDef& f : table.fields)
        if (f.type == FieldType::Choice) return &f;
    return nullptr;
}

// Expects lowerSearch already lower-cased, since only the record's side is folded here. Fields are
// tried whether or not they are shown in the list.
bool matchesSearch(const AppDefinition& def, const RecordStore& store, const TableDef& table,
                   const Record& record, std::string_view lowerSearch) {
    if (containsLowered(recordTitle(def, store, &record), lowerSearch)) return true;
    for (const FieldDef& field : table.fields)
        if (containsLowered(formatFieldValue(def, store, record, field.key), lowerSearch)) return true;
    return false;
}

std::vector<RecordPtr> listRecords(const AppDefinition& def, const RecordStore& store,
                                   const TableDef& table, std::string_view search,
                                   std::string_view filter) {
    std::vector<RecordPtr> records = store.recordsOf(table.key);
    // The vector is local, so reversing and erasing leave the store's own order alone.
    if (table.newestFirst) std::reverse(records.begin(), records.end());
    const FieldDef* filterField = filterFieldOf(table);
    const std::string lowerSearch = lowerCaseText(search);
    std::erase_if(records, [&](const RecordPtr& r) {
        // The filter compares the stored text exactly, case included, unlike the search. It runs
        // first, so records it rejects are never formatted for searching.
        if (!filter.empty() && filterField && textOf(*r, filterField->key) != filter) return true;
        return !lowerSearch.empty() && !matchesSearch(def, store, table, *r, lowerSearch);
    });
    return records;
}

std::string recordSummary(const AppDefinition& def, const RecordStore& store, const Record& record) {
    const TableDef* table = def.findTable(record.table);
    if (!table) return {};
    std::vector<std::string> parts;
    for (const FieldDef& field : table->fields)
        if (field.inList) parts.push_back(formatFieldValue(def, store, record, field.key));
    // Built at the first listed stat and reused for the rest; tables without one never pay for it.
    MoneyFormat money;
    bool moneyBuilt = false;
    for (const RecordStat& stat : table->stats) {
        if (!stat.inList || !stat.compute) continue;
        if (!moneyBuilt) {
            money = moneyFormatOf(def, store);
            moneyBuilt = true;
        }
        parts.push_back(translate(stat.label) + ": " +
                        formatComputedValue(stat.compute(record, store), stat.isMoney, money));
    }
    std::string out;
    for (const std::string& part : parts) {
        // Skipping empty parts before the separator is added keeps dots from doubling: "A", "" and
        // "B" give "A · B".
        if (part.empty()) continue;
        if (!out.empty()) out += " \u00b7 ";
        out += part;
    }
    return out;
}

std::optional<StatusBadge> recordBadge(const AppDefinition& def, const RecordStore& store,
                                       const Record& record) {
    const TableDef* table = def.findTable(record.table);
    if (!table || !table->badge) return std::nullopt;
    return table->badge(record, store);
}

RecordRowText recordRow(const AppDefinition& def, const RecordStore& store, const Record& record) {
    return {recordTitle(def, store, &record), recordSummary(def, store, record),
            recordBadge(def, store, record)};
}

// The pointers lead into def.tables and hold only while that list stays unchanged. A table whose
// parent field refers to itself is among its own children.
std::vector<const TableDef*> childTablesOf(const AppDefinition& def, const TableDef& table) {
    std::vector<const TableDef*> out;
    for (const TableDef& t : def.tables) {
        if (!t.parentField) continue;
        const FieldDef* parent = t.fieldByKey(*t.parentField);
        if (parent && parent->refTable == table.key) out.push_back(&t);
    }
    return out;
}

std::vector<RecordPtr> childRecords(const RecordStore& store, const TableDef& childTable,
                                    const Record& parent) {
    std::vector<RecordPtr> children = store.childrenOf(childTable, parent);
    // The sort is stable, so children with equal "number" texts keep the order the store gave
    // them.
    if (childTable.newestFirst)
        std::stable_sort(children.begin(), children.end(), [](const RecordPtr& a, const RecordPtr& b) {
            return textOf(*a, "number") > textOf(*b, "number");
        });
    return children;
}

}  // namespace medora
