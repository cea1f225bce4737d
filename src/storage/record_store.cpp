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
    auto it = tables_.find(key);
    if (it != tables_.end()) return it->second;
    tableOrder_.emplace_back(key);
    return tables_[std::string(key)];
}

const RecordStore::Table* RecordStore::findTable(std::string_view key) const {
    auto it = tables_.find(key);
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

namespace {
uint64_t hashId(std::string_view id) { return std::hash<std::string_view>{}(id); }
uint64_t slotOf(uint64_t hash, size_t position) { return (hash << 32) | (position + 1); }
bool sameHash(uint64_t slot, uint64_t hash) { return (slot >> 32) == (hash & 0xFFFFFFFFu); }
}  // namespace

std::optional<size_t> RecordStore::IdIndex::find(const std::vector<RecordPtr>& records,
                                                 std::string_view id) const {
    if (slots_.empty()) return std::nullopt;
    const size_t mask = slots_.size() - 1;
    const uint64_t hash = hashId(id);
    for (size_t i = (hash >> 32) & mask;; i = (i + 1) & mask) {
        uint64_t slot = slots_[i];
        if (slot == 0) return std::nullopt;
        size_t position = (slot & 0xFFFFFFFFu) - 1;
        if (sameHash(slot, hash) && records[position]->id == id) return position;
    }
}

void RecordStore::IdIndex::insert(const std::vector<RecordPtr>& records, size_t position) {
    if ((used_ + 1) * 2 > slots_.size()) {
        grow(records);  // indexes every record, this one included
        return;
    }
    place(hashId(records[position]->id), position);
}

void RecordStore::IdIndex::place(uint64_t hash, size_t position) {
    const size_t mask = slots_.size() - 1;
    size_t i = (hash >> 32) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slotOf(hash, position);
    ++used_;
}

void RecordStore::IdIndex::grow(const std::vector<RecordPtr>& records) {
    size_t size = slots_.empty() ? 16 : slots_.size() * 2;
    while (records.size() * 2 >= size) size *= 2;
    slots_.assign(size, 0);
    used_ = 0;
    for (size_t p = 0; p < records.size(); ++p) place(hashId(records[p]->id), p);
}

void RecordStore::IdIndex::rebuild(const std::vector<RecordPtr>& records) {
    slots_.clear();
    used_ = 0;
    grow(records);
}

RecordPtr RecordStore::getRecord(std::string_view key, std::string_view id) const {
    const Table* t = findTable(key);
    if (!t) return nullptr;
    auto pos = t->positions.find(t->records, id);
    return pos ? t->records[*pos] : nullptr;
}

void RecordStore::put(RecordPtr record) {
    Table& t = table(record->table);
    if (!t.indexes.empty()) t.indexes.clear();
    if (auto pos = t.positions.find(t.records, record->id)) {
        t.records[*pos] = std::move(record);
        return;
    }
    t.records.push_back(std::move(record));
    t.positions.insert(t.records, t.records.size() - 1);
}

void RecordStore::putRecord(RecordPtr record) {
    std::string key = record->table;
    put(std::move(record));
    markDirty(key);
}

void RecordStore::loadRecord(RecordPtr record) { put(std::move(record)); }

void RecordStore::removeRecord(std::string_view key, std::string_view id) {
    Table& t = table(key);
    if (auto pos = t.positions.find(t.records, id)) {
        t.records.erase(t.records.begin() + static_cast<std::ptrdiff_t>(*pos));
        t.positions.rebuild(t.records);
        t.indexes.clear();
    }
    markDirty(std::string(key));
}

std::vector<RecordPtr> RecordStore::recordsWhere(std::string_view key, std::string_view field,
                                                 std::string_view text) const {
    const Table* t = findTable(key);
    if (!t) return {};
    auto idx = t->indexes.find(field);
    if (idx == t->indexes.end()) idx = t->indexes.emplace(std::string(field), Table::buildIndex(t->records, field)).first;
    const Table::FieldIndex& index = idx->second;
    auto g = index.group(text);
    if (!g) return {};
    std::vector<RecordPtr> out;
    out.reserve(index.starts[*g + 1] - index.starts[*g]);
    for (uint32_t p = index.starts[*g]; p < index.starts[*g + 1]; ++p) out.push_back(t->records[index.positions[p]]);
    return out;
}

std::optional<uint32_t> RecordStore::Table::FieldIndex::group(std::string_view text) const {
    if (slots.empty()) return std::nullopt;
    const size_t mask = slots.size() - 1;
    const uint64_t hash = hashId(text);
    for (size_t i = (hash >> 32) & mask;; i = (i + 1) & mask) {
        uint64_t slot = slots[i];
        if (slot == 0) return std::nullopt;
        uint32_t g = static_cast<uint32_t>((slot & 0xFFFFFFFFu) - 1);
        if (sameHash(slot, hash) && keys[g] == text) return g;
    }
}

RecordStore::Table::FieldIndex RecordStore::Table::buildIndex(const std::vector<RecordPtr>& records,
                                                       std::string_view field) {
    Table::FieldIndex index;
    size_t size = 16;
    while (size < records.size() * 2) size *= 2;
    index.slots.assign(size, 0);
    const size_t mask = size - 1;
    std::vector<uint32_t> groupOf(records.size(), UINT32_MAX);
    std::vector<uint32_t> counts;
    for (size_t r = 0; r < records.size(); ++r) {
        const Value* v = records[r]->values.find(field);
        if (!v || !v->isText()) continue;
        std::string_view text = v->asText();
        const uint64_t hash = hashId(text);
        size_t i = (hash >> 32) & mask;
        uint32_t g = UINT32_MAX;
        for (;; i = (i + 1) & mask) {
            uint64_t slot = index.slots[i];
            if (slot == 0) break;
            uint32_t candidate = static_cast<uint32_t>((slot & 0xFFFFFFFFu) - 1);
            if (sameHash(slot, hash) && index.keys[candidate] == text) {
                g = candidate;
                break;
            }
        }
        if (g == UINT32_MAX) {
            g = static_cast<uint32_t>(index.keys.size());
            index.keys.push_back(text);
            counts.push_back(0);
            index.slots[i] = slotOf(hash, g);
        }
        groupOf[r] = g;
        ++counts[g];
    }
    index.starts.resize(counts.size() + 1, 0);
    for (size_t g = 0; g < counts.size(); ++g) index.starts[g + 1] = index.starts[g] + counts[g];
    index.positions.resize(index.starts.back());
    std::vector<uint32_t> fill(index.starts.begin(), index.starts.end() - 1);
    for (size_t r = 0; r < groupOf.size(); ++r)
        if (groupOf[r] != UINT32_MAX) index.positions[fill[groupOf[r]]++] = static_cast<uint32_t>(r);
    return index;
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

void RecordStore::setCounter(std::string_view key, int64_t value) { counters_.set(key, Value(value)); }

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
