#include "storage/record_store.h"

#include <algorithm>

#include "platform/clock.h"

namespace medora {

std::string textOf(const Record& record, std::string_view key) {
    return record.values.get(key).toText();
}

double numberOfValue(const Value& value) {
    if (value.isNumber()) return value.asNumber();
    if (value.isNull()) return 0;
    return parseDecimal(value.toText()).value_or(0);
}

double numberOf(const Record& record, std::string_view key) {
    return numberOfValue(record.values.get(key));
}

std::optional<Date> dateOfText(std::string_view text) {
    if (text.size() < 10) return std::nullopt;
    auto digits = [&](size_t from, size_t n) -> int {
        int v = 0;
        for (size_t i = from; i < from + n; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    if (text[4] != '-' || text[7] != '-') return std::nullopt;
    int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    if (y < 0 || m < 0 || d < 0 || !isValidDate(y, m, d)) return std::nullopt;
    return Date{y, m, d};
}

std::optional<Date> dateOf(const Record& record, std::string_view key) {
    const Value& v = record.values.get(key);
    if (v.isText()) return dateOfText(v.asText());
    return dateOfText(v.toText());
}

RecordStore::Table& RecordStore::table(std::string_view key) {
    auto it = tables_.find(std::string(key));
    if (it != tables_.end()) return it->second;
    tableOrder_.emplace_back(key);
    return tables_[std::string(key)];
}

const RecordStore::Table* RecordStore::findTable(std::string_view key) const {
    auto it = tables_.find(std::string(key));
    return it == tables_.end() ? nullptr : &it->second;
}

std::vector<std::string> RecordStore::tableKeys() const { return tableOrder_; }

std::vector<RecordPtr> RecordStore::recordsOf(std::string_view key) const {
    const Table* t = findTable(key);
    return t ? t->records : std::vector<RecordPtr>{};
}

size_t RecordStore::countOf(std::string_view key) const {
    const Table* t = findTable(key);
    return t ? t->records.size() : 0;
}

RecordPtr RecordStore::getRecord(std::string_view key, std::string_view id) const {
    const Table* t = findTable(key);
    if (!t) return nullptr;
    auto it = t->positions.find(std::string(id));
    return it == t->positions.end() ? nullptr : t->records[it->second];
}

void RecordStore::put(RecordPtr record) {
    Table& t = table(record->table);
    t.indexes.clear();
    auto [it, inserted] = t.positions.try_emplace(record->id, t.records.size());
    if (inserted) {
        t.records.push_back(std::move(record));
    } else {
        t.records[it->second] = std::move(record);
    }
}

void RecordStore::putRecord(RecordPtr record) {
    std::string key = record->table;
    put(std::move(record));
    markDirty(key);
}

void RecordStore::loadRecord(RecordPtr record) { put(std::move(record)); }

void RecordStore::removeRecord(std::string_view key, std::string_view id) {
    Table& t = table(key);
    auto it = t.positions.find(std::string(id));
    if (it != t.positions.end()) {
        size_t pos = it->second;
        t.positions.erase(it);
        t.records.erase(t.records.begin() + static_cast<std::ptrdiff_t>(pos));
        for (size_t i = pos; i < t.records.size(); ++i) t.positions[t.records[i]->id] = i;
        t.indexes.clear();
    }
    markDirty(std::string(key));
}

std::vector<RecordPtr> RecordStore::recordsWhere(std::string_view key, std::string_view field,
                                                 std::string_view text) const {
    const Table* t = findTable(key);
    if (!t) return {};
    auto idx = t->indexes.find(std::string(field));
    if (idx == t->indexes.end()) {
        std::unordered_map<std::string, std::vector<size_t>> built;
        for (size_t i = 0; i < t->records.size(); ++i) {
            const Value* v = t->records[i]->values.find(field);
            if (v && v->isText()) built[v->asText()].push_back(i);
        }
        idx = t->indexes.emplace(std::string(field), std::move(built)).first;
    }
    auto hit = idx->second.find(std::string(text));
    if (hit == idx->second.end()) return {};
    std::vector<RecordPtr> out;
    out.reserve(hit->second.size());
    for (size_t i : hit->second) out.push_back(t->records[i]);
    return out;
}

std::vector<RecordPtr> RecordStore::childrenOf(const TableDef& child, const Record& parent) const {
    if (!child.parentField) return {};
    return recordsWhere(child.key, *child.parentField, parent.id);
}

namespace {
std::string base36(uint64_t v) {
    if (v == 0) return "0";
    std::string out;
    while (v > 0) {
        out += "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36];
        v /= 36;
    }
    std::reverse(out.begin(), out.end());
    return out;
}
}  // namespace

std::string RecordStore::newRecordId() {
    int64_t micros = clock_->nowMicros();
    return base36(static_cast<uint64_t>(std::max<int64_t>(micros, 0))) +
           base36(static_cast<uint64_t>(idSequence_++));
}

std::string RecordStore::nextNumber(const std::string& key, std::string_view prefix) {
    int64_t n = counter(key).value_or(0) + 1;
    counters_.set(key, Value(n));
    markDirty("_counters");
    std::string digits = std::to_string(n);
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return std::string(prefix) + digits;
}

std::optional<int64_t> RecordStore::counter(std::string_view key) const {
    const Value* v = counters_.find(key);
    if (!v || !v->isNumber()) return std::nullopt;
    return v->isInt() ? v->asInt() : static_cast<int64_t>(v->asReal());
}

void RecordStore::setCounter(const std::string& key, int64_t value) { counters_.set(key, Value(value)); }

void RecordStore::setSettings(ValueMap settings) {
    settings_ = std::move(settings);
    markDirty("_settings");
}

void RecordStore::markDirty(const std::string& name) {
    if (std::find(dirty_.begin(), dirty_.end(), name) == dirty_.end()) dirty_.push_back(name);
}

std::vector<std::string> RecordStore::takeDirty() {
    std::vector<std::string> out;
    out.swap(dirty_);
    return out;
}

Date RecordStore::today() const { return clock_->localToday(); }

}  // namespace medora
