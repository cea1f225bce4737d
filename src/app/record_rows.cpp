/*
 * Picks the records a list shows and turns each one into row text. listRecords copies a table's
 * records, orders them, drops those the filter excludes and then those the search misses, while
 * recordRow gathers title, summary and badge for a single record. Searching compares lower-cased
 * display text, and TableSearch resolves reference fields up front so that rows only look up ids.
 * Nothing is kept between calls. The field and table pointers handed out point into the definition
 * passed in, which must outlive them.
 */
#include "app/record_rows.h"

#include <algorithm>
#include <unordered_set>

#include "app/formatting.h"
#include "l10n/text_case.h"
#include "l10n/translate.h"

namespace medora {

namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// In UTF-8 every byte of a non-ASCII character is 0x80 or above. The cast matters because plain
// char may be signed, and such bytes would then compare as negative.
bool isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Whether `text`, lower-cased, contains `lowerNeedle`; without building the lower-cased copy
// when the text is plain ASCII, as most values are.
bool containsLowered(std::string_view text, std::string_view lowerNeedle) {
    // An empty needle matches everything, and returning here also keeps lowerNeedle[0] below
    // valid.
    if (lowerNeedle.empty()) return true;
    if (!isAscii(text)) return lowerCaseText(text).find(lowerNeedle) != std::string::npos;
    // Sizes are unsigned, so a text shorter than the needle must leave before the subtraction
    // wraps around. "City Lab" (8) with "lab" (3) gives last = 5, which is where the match starts.
    if (text.size() < lowerNeedle.size()) return false;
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

// The first choice field in definition order wins, so reordering a table's fields can change what
// its list filters by.
const FieldDef* filterFieldOf(const TableDef& table) {
    for (const FieldDef& f : table.fields)
        if (f.type == FieldType::Choice) return &f;
    return nullptr;
}

// The caller must pass the search text already lower-cased, since only the record's side is
// lowered here. The title is tried first, and fields are formatted one at a time until one
// matches.
bool matchesSearch(const AppDefinition& def, const RecordStore& store, const TableDef& table,
                   const Record& record, std::string_view lowerSearch) {
    if (containsLowered(recordTitle(def, store, &record), lowerSearch)) return true;
    for (const FieldDef& field : table.fields)
        if (containsLowered(formatFieldValue(def, store, record, field.key), lowerSearch))
            return true;
    return false;
}

namespace {

// One search over one table. A reference field shows the title of the record it points at, so
// the referenced records whose titles match are found once per search, not once per row.
class TableSearch {
public:
    // Walks the whole target table once for each reference field and keeps the ids whose titles
    // match. The sets reflect the store as it is now, so build a new object after the records
    // change.
    TableSearch(const AppDefinition& def, const RecordStore& store, const TableDef& table,
                std::string lowerSearch)
        : def_(def), store_(store), needle_(std::move(lowerSearch)) {
        for (const FieldDef& field : table.fields) {
            Field f{&field, {}};
            if (field.type == FieldType::Ref && field.refTable) {
                // The set exists even if no title matches, which lets matches() tell a reference
                // field without hits from a field compared as text. A Ref field with no refTable
                // gets no set and is compared as text.
                f.matchingIds.emplace();
                for (const RecordPtr& target : store.recordsOf(*field.refTable))
                    if (containsLowered(recordTitle(def, store, target.get()), needle_))
                        f.matchingIds->insert(target->id);
            }
            fields_.push_back(std::move(f));
        }
    }

    bool matches(const Record& record) const {
        if (containsLowered(recordTitle(def_, store_, &record), needle_)) return true;
        for (const Field& f : fields_) {
            if (f.matchingIds) {
                // No record of the target table matched, so this field cannot match for any row
                // and its value need not be read.
                if (f.matchingIds->empty()) continue;
                const Value& v = record.values.get(f.def->key);
                if (v.isNull()) continue;
                // The stored id is looked up instead of formatting the field. An id that belongs
                // to no record of the target table is in no set, so it does not match.
                std::string id = v.toText();
                if (!id.empty() && f.matchingIds->count(id)) return true;
            } else if (containsLowered(formatFieldValue(def_, store_, record, f.def->key),
                                       needle_)) {
                return true;
            }
        }
        return false;
    }

private:
    struct Field {
        const FieldDef* def;
        std::optional<std::unordered_set<std::string>> matchingIds;  // reference fields only
    };
    // Held by reference, like the field pointers in fields_, so the definition, table and store
    // must outlive the search. listRecords uses it only within one call.
    const AppDefinition& def_;
    const RecordStore& store_;
    std::string needle_;
    std::vector<Field> fields_;
};

}  // namespace

std::vector<RecordPtr> listRecords(const AppDefinition& def, const RecordStore& store,
                                   const TableDef& table, std::string_view search,
                                   std::string_view filter) {
    // Works on its own vector, so reversing and erasing here leave the store's order alone. Both
    // erasing steps keep the remaining rows in order.
    std::vector<RecordPtr> records = store.recordsOf(table.key).toVector();
    if (table.newestFirst) std::reverse(records.begin(), records.end());
    const FieldDef* filterField = filterFieldOf(table);
    // The filter is compared exactly with the stored text, not with the formatted field value. It
    // has no effect on a table without a choice field.
    if (!filter.empty() && filterField)
        std::erase_if(records,
                      [&](const RecordPtr& r) { return textOf(*r, filterField->key) != filter; });
    // Runs after the filter so that titles and fields are formatted for fewer rows. The search
    // text is lowered once here, as TableSearch expects.
    if (!search.empty()) {
        TableSearch match(def, store, table, lowerCaseText(search));
        std::erase_if(records, [&](const RecordPtr& r) { return !match.matches(*r); });
    }
    return records;
}

std::string recordSummary(const AppDefinition& def, const RecordStore& store,
                          const Record& record) {
    // The table comes from the record itself; a record of a table the definition lacks gets an
    // empty summary.
    const TableDef* table = def.findTable(record.table);
    if (!table) return {};
    std::vector<std::string> parts;
    for (const FieldDef& field : table->fields)
        if (field.inList) parts.push_back(formatFieldValue(def, store, record, field.key));
    // Built at the first listed stat and reused for the rest, so a table without listed stats does
    // not pay for reading the money settings.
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
    // Empty parts are skipped before the separator is added, so "A", "" and "B" read "A · B"
    // without a doubled dot. Stat parts always carry their label and are never empty.
    for (const std::string& part : parts) {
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

// A table whose parent field refers to the table itself is listed as its own child. A parentField
// that names no field of its table is passed over.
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
    std::vector<RecordPtr> children = store.childrenOf(childTable, parent).toVector();
    // Descending text order puts "LAB-0010" before "LAB-0009". The sort is stable, so children
    // with equal numbers stay in the order the store gave them.
    if (childTable.newestFirst)
        std::stable_sort(children.begin(), children.end(),
                         [](const RecordPtr& a, const RecordPtr& b) {
                             return textOf(*a, "number") > textOf(*b, "number");
                         });
    return children;
}

}  // namespace medora
