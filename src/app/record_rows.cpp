#include "app/record_rows.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "app/formatting.h"
#include "l10n/bidi.h"
#include "l10n/text_case.h"
#include "l10n/translate.h"

namespace medora {

namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Whether `text`, lower-cased, contains `lowerNeedle`; without building the lower-cased copy
// when the text is plain ASCII, as most values are.
bool containsLowered(std::string_view text, std::string_view lowerNeedle) {
    if (lowerNeedle.empty()) return true;
    if (!isAscii(text)) return lowerCaseText(text).find(lowerNeedle) != std::string::npos;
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

const FieldDef* filterFieldOf(const TableDef& table) {
    for (const FieldDef& f : table.fields)
        if (f.type == FieldType::Choice) return &f;
    return nullptr;
}

bool matchesSearch(const AppDefinition& def, const RecordStore& store, const TableDef& table,
                   const Record& record, std::string_view lowerSearch) {
    if (containsLowered(recordTitle(def, store, &record), lowerSearch)) return true;
    for (const FieldDef& field : table.fields)
        if (containsLowered(formatFieldValue(def, store, record, field.key), lowerSearch))
            return true;
    return false;
}

namespace {

// Heterogeneous lookup, so a record's reference is looked up without copying it.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// One search over one table. Rows are many and the values they show are few: a reference
// shows the title of the record it points at, so the referenced records whose titles match are
// found once per search; a date, amount or choice is formatted once per distinct stored value,
// not once per row.
class TableSearch {
public:
    TableSearch(const AppDefinition& def, const RecordStore& store, const TableDef& table,
                std::string lowerSearch)
        : def_(def), store_(store), needle_(std::move(lowerSearch)) {
        const std::string titleKey = table.titleKey();
        for (const FieldDef& field : table.fields) {
            Field f{&field, strategyOf(field), {}, {}};
            // The title is searched as the title; a number field shows as stored.
            if (field.key == titleKey) continue;
            if (f.strategy == Strategy::Reference && field.refTable) {
                for (const RecordPtr& target : store.recordsOf(*field.refTable))
                    if (containsLowered(recordTitle(def, store, target.get()), needle_))
                        f.matchingIds.insert(target->id);
            }
            fields_.push_back(std::move(f));
        }
    }

    bool matches(const Record& record) const {
        if (containsLowered(recordTitle(def_, store_, &record), needle_)) return true;
        for (const Field& f : fields_) {
            const Value& v = record.values.get(f.def->key);
            if (v.isNull()) continue;
            switch (f.strategy) {
                case Strategy::Reference:
                    if (!f.matchingIds.empty() && (v.isText() ? f.matchingIds.contains(v.asText())
                                                              : f.matchingIds.contains(v.toText())))
                        return true;
                    break;
                case Strategy::AsStored:
                    if (v.isText() ? containsLowered(v.asText(), needle_)
                                   : containsLowered(formatted(record, f), needle_))
                        return true;
                    break;
                case Strategy::Formatted:
                    if (formattedMatches(record, v, f)) return true;
                    break;
            }
        }
        return false;
    }

private:
    enum class Strategy { Reference, AsStored, Formatted };
    struct Field {
        const FieldDef* def;
        Strategy strategy;
        TextSet matchingIds;  // references only
        // Formatted fields: whether the shown text of a stored value matches.
        mutable std::unordered_map<std::string, bool> verdicts;
    };
    // Enough for every date of decades and every price of a catalogue, and a bound for fields
    // whose values are all different.
    static constexpr size_t kMaxVerdicts = 8192;

    static Strategy strategyOf(const FieldDef& field) {
        switch (field.type) {
            case FieldType::Ref:
                return Strategy::Reference;
            case FieldType::Text:
            case FieldType::Multiline:
            case FieldType::Phone:
            case FieldType::Email:
                return Strategy::AsStored;
            default:
                return Strategy::Formatted;
        }
    }

    std::string formatted(const Record& record, const Field& f) const {
        return formatFieldValue(def_, store_, record, f.def->key);
    }

    bool formattedMatches(const Record& record, const Value& value, const Field& f) const {
        // The kind too: true and "true" show differently.
        std::string stored =
            static_cast<char>('0' + static_cast<int>(value.kind())) + value.toText();
        if (auto known = f.verdicts.find(stored); known != f.verdicts.end()) return known->second;
        const bool match = containsLowered(formatted(record, f), needle_);
        if (f.verdicts.size() < kMaxVerdicts) f.verdicts.emplace(std::move(stored), match);
        return match;
    }

    const AppDefinition& def_;
    const RecordStore& store_;
    std::string needle_;
    std::vector<Field> fields_;
};

}  // namespace

std::vector<RecordPtr> listRecords(const AppDefinition& def, const RecordStore& store,
                                   const TableDef& table, std::string_view search,
                                   std::string_view filter) {
    std::vector<RecordPtr> records = store.recordsOf(table.key).toVector();
    if (table.newestFirst) std::reverse(records.begin(), records.end());
    const FieldDef* filterField = filterFieldOf(table);
    if (!filter.empty() && filterField)
        std::erase_if(records,
                      [&](const RecordPtr& r) { return textOf(*r, filterField->key) != filter; });
    if (!search.empty()) {
        TableSearch match(def, store, table, lowerCaseText(search));
        std::erase_if(records, [&](const RecordPtr& r) { return !match.matches(*r); });
    }
    return records;
}

std::string recordSummary(const AppDefinition& def, const RecordStore& store,
                          const Record& record) {
    const TableDef* table = def.findTable(record.table);
    if (!table) return {};
    std::vector<std::string> parts;
    for (const FieldDef& field : table->fields)
        if (field.inList)
            parts.push_back(isolateValue(formatFieldValue(def, store, record, field.key)));
    MoneyFormat money;
    bool moneyBuilt = false;
    for (const RecordStat& stat : table->stats) {
        if (!stat.inList || !stat.compute) continue;
        if (!moneyBuilt) {
            money = moneyFormatOf(def, store);
            moneyBuilt = true;
        }
        parts.push_back(
            translate(stat.label) + ": " +
            isolateValue(formatComputedValue(stat.compute(record, store), stat.isMoney, money)));
    }
    std::string out;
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
    // Each value of a row keeps its own direction in a right-to-left interface: a phone number
    // or "LAB-0004" reads as typed.
    return {isolateValue(recordTitle(def, store, &record)), recordSummary(def, store, record),
            recordBadge(def, store, record)};
}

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
    if (childTable.newestFirst)
        std::stable_sort(children.begin(), children.end(),
                         [](const RecordPtr& a, const RecordPtr& b) {
                             return textOf(*a, "number") > textOf(*b, "number");
                         });
    return children;
}

}  // namespace medora
