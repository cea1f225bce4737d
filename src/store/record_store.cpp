/*
 * Keeps tables, settings and counters in memory and logs changes as they are made. Reads scan
 * tables_ for the key, then use that table's id positions or field indexes. Writes go through two
 * steps in order: writableTable gives this store its own Table when a copy still shares it, then
 * Table::writable drops the field indexes and copies the record list if anyone else holds it. Code
 * that then adds, moves or erases records must bring positions back in line with the list.
 */
#include "store/record_store.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <unordered_set>

#include "base/errors.h"
#include "l10n/translate.h"

#include "platform/clock.h"
#include "store/field_index.h"
#include "store/id_index.h"
#include "store/record_ids.h"
#include "store/record_numbers.h"
#include "store/storage_texts.h"

namespace medora {

struct RecordStore::Table {
    Key key;
    // The records, shared with what recordsOf and the indexes handed out, which stays valid
    // after the table changes: writable() copies the list first while anyone else holds it.
    std::shared_ptr<std::vector<RecordPtr>> list = std::make_shared<std::vector<RecordPtr>>();
    // Gives an id's place in list, not the record, so lookups pass the list along. Adding or
    // shifting a record without updating this would make getRecord miss it or return another one.
    IdIndex positions;
    // Built on first use from the list as it stands; dropped when the table changes.
    std::unique_ptr<FieldIndexes> indexes = std::make_unique<FieldIndexes>();

    Table() = default;
    // A copy for a store that is about to change a table a snapshot still shares.
    Table(const Table& other)
        : key(other.key),
          list(other.list),
          positions(other.positions),
          indexes(std::make_unique<FieldIndexes>()) {}

    const std::vector<RecordPtr>& records() const { return *list; }
    std::vector<RecordPtr>& writable() {
        // Dropped before the count is read: an index built from this list can hold a share of it,
        // which would force a needless copy.
        if (!indexes->empty()) indexes = std::make_unique<FieldIndexes>();
        if (list.use_count() > 1) list = std::make_shared<std::vector<RecordPtr>>(*list);
        return *list;
    }
};

const std::vector<RecordPtr>& RecordList::list() const {
    static const std::vector<RecordPtr> kEmpty;
    return records_ ? *records_ : kEmpty;
}

RecordStore::RecordStore(const Clock& clock)
    : clock_(&clock), ids_(std::make_shared<RecordIds>(clock)) {}

// Copying tables_ copies only pointers and lifts each use_count above 1, which tells writableTable
// to copy first. changes_ is not copied, so the log starts empty.
RecordStore::RecordStore(const RecordStore& other)
    : clock_(other.clock_),
      ids_(other.ids_),
      tables_(other.tables_),
      settings_(other.settings_),
      counters_(other.counters_) {}

RecordStore::RecordStore(RecordStore&&) noexcept = default;
RecordStore& RecordStore::operator=(RecordStore&&) noexcept = default;
RecordStore::~RecordStore() = default;

const RecordStore::Table* RecordStore::findTable(std::string_view key) const {
    const Key probe(key);
    for (const auto& t : tables_)
        if (t->key == probe) return t.get();
    return nullptr;
}

RecordStore::Table& RecordStore::writableTable(std::string_view key) {
    const Key probe(key);
    for (auto& t : tables_) {
        if (!(t->key == probe)) continue;
        // The new Table still shares the record list with the old one; writable() copies that list
        // later, and the snapshot keeps its own Table and indexes.
        if (t.use_count() > 1) t = std::make_shared<Table>(*t);
        return *t;
    }
    tables_.push_back(std::make_shared<Table>());
    tables_.back()->key = probe;
    return *tables_.back();
}

std::vector<std::string> RecordStore::tableKeys() const {
    std::vector<std::string> keys;
    for (const auto& t : tables_) keys.push_back(t->key.str());
    return keys;
}

RecordList RecordStore::recordsOf(std::string_view key) const {
    const Table* t = findTable(key);
    return t ? RecordList(t->list) : RecordList();
}

size_t RecordStore::countOf(std::string_view key) const {
    const Table* t = findTable(key);
    return t ? t->records().size() : 0;
}

RecordPtr RecordStore::getRecord(std::string_view key, std::string_view id) const {
    const Table* t = findTable(key);
    if (!t) return nullptr;
    auto pos = t->positions.find(t->records(), id);
    return pos ? t->records()[*pos] : nullptr;
}

void RecordStore::putRecord(RecordPtr record) {
    if (!record || record->id.empty())
        throw std::invalid_argument("putRecord: a record needs an id");
    Table& t = writableTable(record->table);
    std::vector<RecordPtr>& records = t.writable();
    if (auto pos = t.positions.find(records, record->id)) {
        // Logged before the move below, after which record can no longer be read.
        changes_.updated(record->table, record->id);
        records[*pos] = std::move(record);
        return;
    }
    changes_.inserted(record->table, record->id);
    const uint32_t hash = IdIndex::hashOf(record->id);
    records.push_back(std::move(record));
    t.positions.insert(records.size() - 1, hash);
}

void RecordStore::removeRecord(std::string_view key, std::string_view id) {
    removeRecords(key, {std::string(id)});
}

void RecordStore::removeRecords(std::string_view key, const std::vector<std::string>& ids) {
    const Table* found = findTable(key);
    if (!found) return;
    // Holds views into ids. Missing and repeated ids are left out: with a and b stored, {a, a, x}
    // logs and removes a once.
    std::unordered_set<std::string_view> gone;
    for (const std::string& id : ids)
        if (found->positions.find(found->records(), id) && gone.insert(id).second)
            changes_.removed(key, id);
    if (gone.empty()) return;
    Table& t = writableTable(key);
    std::vector<RecordPtr>& records = t.writable();
    std::erase_if(records, [&](const RecordPtr& r) { return gone.count(r->id) > 0; });
    // Erasing shifts the records behind each removed one, so their positions are all worked out
    // anew.
    t.positions.rebuild(records);
}

RecordBatch RecordStore::startBatch(std::string table, size_t expected,
                                    std::optional<std::string> prefix) const {
    RecordBatch batch(std::move(table), expected);
    batch.ids_ = ids_;
    batch.idTime_ = RecordIds::timePart(clock_->nowMicros());
    // With the counter at 41 the batch starts at 42. The counter itself moves only in insertBatch,
    // so when two batches start from 41 and both draw numbers, the second one inserted is refused.
    if (prefix) {
        // 0 marks a counter at its limit: the batch refuses to draw (see keepNew).
        const int64_t last = counter(batch.table_).value_or(0);
        batch.firstNumber_ = last < std::numeric_limits<int64_t>::max() ? last + 1 : 0;
        batch.numbers_.emplace(*prefix, batch.firstNumber_);
    }
    return batch;
}

void RecordStore::insertBatch(RecordBatch&& batch, bool logIds) {
    // Checked before anything in the store changes, so a refused batch adds nothing. A batch that
    // drew no numbers skips the check.
    if (batch.numbersDrawn_ > 0) {
        // The batch's numbers follow the counter it was started at; a counter moved since
        // would hand some of them out twice.
        if (counter(batch.table_).value_or(0) + 1 != batch.firstNumber_)
            throw std::logic_error("insertBatch: the counter moved after the batch started");
        // First number 42 with 3 drawn leaves the counter at 44.
        setCounter(batch.table_,
                   batch.firstNumber_ + static_cast<int64_t>(batch.numbersDrawn_) - 1);
    }
    const std::string& key = batch.table_;
    // Comes before the empty check, so an empty batch still logs its table.
    TableChanges& logged = changes_.touch(key);
    if (batch.records_.empty()) return;
    Table& t = writableTable(key);
    std::vector<RecordPtr>& records = t.writable();
    std::vector<RecordPtr>& added = batch.records_;
    const std::vector<uint32_t>& hashes = batch.idHashes_;
    const size_t before = records.size(), count = added.size();
    t.positions.reserve(before + count);
    // The batch goes in behind the records (an empty table takes it as it is); then each new
    // one is checked against those before it, and a repeated id replaces in place.
    if (before == 0) {
        records = std::move(added);
    } else {
        records.reserve(before + count);
        std::move(added.begin(), added.end(), std::back_inserter(records));
    }
    // One past the last record kept. With 10 records and a batch a, b, a, c of new ids, a and b
    // take places 10 and 11, the second a replaces the one at 10, c moves from 13 to 12, and end
    // finishes at 13.
    size_t end = before;
    // Slots are far apart in memory: each is asked for a few records ahead.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) t.positions.prefetch(hashes[i + kAhead]);
        RecordPtr& record = records[before + i];
        // Only records already entered in positions can be found, so a hit lies before end and is
        // never this record itself.
        if (auto pos = t.positions.find(records, record->id, hashes[i])) {
            if (logIds) changes_.updated(key, record->id);
            records[*pos] = std::move(record);
            continue;
        }
        if (logIds) logged.inserted.push_back(record->id);
        if (end != before + i) records[end] = std::move(record);
        t.positions.insert(end++, hashes[i]);
    }
    records.resize(end);
}

RecordRange RecordStore::recordsWhere(std::string_view key, std::string_view field,
                                      std::string_view text) const {
    const Table* t = findTable(key);
    if (!t) return {};
    return FieldIndex::find(t->indexes->get(t->list, field), text);
}

RecordRange RecordStore::childrenOf(const TableDef& child, const Record& parent) const {
    if (!child.parentField) return {};
    return recordsWhere(child.key, *child.parentField, parent.id);
}

std::string RecordStore::newRecordId() const {
    return ids_->next();
}

std::string RecordStore::nextNumber(const std::string& key, std::string_view prefix) {
    // Without a usable counter the count starts from 0, so the first number is 1. The limit is
    // tested before the addition, which would overflow.
    const int64_t last = counter(key).value_or(0);
    if (last == std::numeric_limits<int64_t>::max())
        throw UserError(translate(storage_texts::kCounterAtLimit, {{"what", key}}));
    const int64_t next = last + 1;
    setCounter(key, next);
    return numberText(prefix, next);
}

std::optional<int64_t> RecordStore::counter(std::string_view key) const {
    const Value* v = counters_.find(key);
    return v ? counterValue(*v) : std::nullopt;
}

void RecordStore::repairCounters(const AppDefinition& definition) {
    for (const TableDef& table : definition.tables) {
        if (!table.numberPrefix) continue;
        int64_t highest = -1;
        for (const RecordPtr& record : recordsOf(table.key))
            if (auto n = numberInText(textOf(*record, "number"), *table.numberPrefix))
                highest = std::max(highest, *n);
        std::optional<int64_t> now = counter(table.key);
        // Only ever raises: with LAB-0007 as the highest record, a counter of 3 becomes 7, while
        // one of 9 stays, so 8 and 9 are not given again.
        if (highest >= 0 && (!now || *now < highest)) setCounter(table.key, highest);
    }
}

// nextNumber, insertBatch and repairCounters write through here, so value and log entry stay
// together. Pass 0 or more: counter() reads a negative value as none.
void RecordStore::setCounter(std::string_view key, int64_t value) {
    counters_.set(key, Value(value));
    changes_.counterMoved(key);
}

void RecordStore::setSettings(ValueMap settings) {
    settings_ = std::move(settings);
    changes_.settings = true;
}

ChangeSet RecordStore::takeChanges() {
    ChangeSet out;
    std::swap(out, changes_);
    return out;
}

Date RecordStore::today() const {
    return clock_->localToday();
}

void forEachPut(const RecordStore& after, const TableChanges& change,
                const std::function<void(const Record&)>& visit) {
    if (change.updated.empty() && change.removed.empty()) {
        const RecordList all = after.recordsOf(change.table);
        const size_t n = change.inserted.size();
        if (n <= all.size()) {
            // With 100 records and 3 inserted, the comparison starts at 97. The ids must match one
            // for one and in order, otherwise nothing has been visited yet and the lookup below
            // takes over.
            const size_t first = all.size() - n;
            size_t i = 0;
            while (i < n && all[first + i]->id == change.inserted[i]) ++i;
            if (i == n) {
                for (size_t k = first; k < all.size(); ++k) visit(*all[k]);
                return;
            }
        }
    }
    // Looks up each id, inserted ones first, and passes over those the table no longer holds.
    for (const auto* ids : {&change.inserted, &change.updated})
        for (const std::string& id : *ids)
            if (RecordPtr record = after.getRecord(change.table, id)) visit(*record);
}

}  // namespace medora
