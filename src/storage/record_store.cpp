/*
 * Keeps an app's records in memory by table, with settings and counters beside them. Each table
 * has a shared list of records, an id index from ids to list positions, and field indexes built
 * when a query first needs them. Writers get the list through writable(), which drops the field
 * indexes and copies the list if something else still holds it, and then bring the id index up to
 * date. Names of changed parts gather in a dirty list until takeDirty hands them over.
 */
#include "storage/record_store.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <charconv>

#include "platform/clock.h"

namespace medora {

namespace {
// The request travels beside the allocator rather than in it: an allocator with state would be
// copied into every record's control block.
struct RoomRequest {
    size_t extraBytes = 0;
    void* room = nullptr;
    RecordMaker* maker = nullptr;
};
// Filled right before allocate_shared and read inside allocate, on the same thread. Being
// thread-local, it keeps records made on different threads from overwriting each other's request.
thread_local RoomRequest roomRequest;

// Each of a RecordMaker's records follows a 16-byte prefix that names its block.
constexpr size_t kRecordPrefix = 16;

struct FromHeap {
    static void* take(size_t bytes) { return ::operator new(bytes); }
    static void give(void* memory) noexcept { ::operator delete(memory); }
};

}  // namespace

// Where a RecordMaker's records come from and go back to.
struct FromBlocks {
    // maker must be set in the request before this runs; RecordMaker::make does so.
    static void* take(size_t bytes) { return roomRequest.maker->take(bytes); }
    // Steps back over the prefix to find the chunk pointer that RecordMaker::take stored there,
    // and gives up one record's share of that chunk.
    static void give(void* memory) noexcept {
        detail::releaseChunk(*reinterpret_cast<detail::SharedChunk**>(static_cast<char*>(memory) - kRecordPrefix), 1);
    }
};

namespace {

// Allocates what allocate_shared asks for plus room for the values, and tells where that
// room starts.
template <typename T, typename Source>
struct WithValues {
    using value_type = T;
    WithValues() = default;
    template <typename U>
    WithValues(const WithValues<U, Source>&) {}
    T* allocate(size_t n) {
        constexpr size_t align = alignof(ValueMap::Entry);
        // Rounds the size up to the alignment of an entry, so the values can start right behind
        // the object: with an alignment of 8, 100 bytes become 104.
        const size_t head = (sizeof(T) * n + align - 1) / align * align;
        char* memory = static_cast<char*>(Source::take(head + roomRequest.extraBytes));
        roomRequest.room = memory + head;
        return reinterpret_cast<T*>(memory);
    }
    void deallocate(T* p, size_t) noexcept { Source::give(p); }
    // All instances are equal because they hold no state, so memory taken through one may be given
    // back through another.
    template <typename U>
    bool operator==(const WithValues<U, Source>&) const { return true; }
};

}  // namespace

// Prefix and record are rounded up together: for 100 bytes, 16 + 100 + 15 = 131, which is cut down
// to 128. The caller gets the address behind the prefix.
void* RecordMaker::take(size_t bytes) {
    // Multiples of 16 keep every record 16-aligned in its block.
    detail::ChunkCarver::Piece piece = blocks_.take((kRecordPrefix + bytes + 15) & ~size_t{15});
    *reinterpret_cast<detail::SharedChunk**>(piece.at) = piece.chunk;
    return piece.at + kRecordPrefix;
}

RecordPtr RecordMaker::make(size_t capacity) {
    const size_t bytes = capacity * sizeof(ValueMap::Entry);
    // A record with a great many values is no bulk record.
    if (bytes > kBlockBytes / 8) return makeRecord(capacity);
    // Must come directly before allocate_shared, which passes it to the allocator; the allocator
    // answers by setting room.
    roomRequest = RoomRequest{bytes, nullptr, this};
    auto record = std::allocate_shared<Record>(WithValues<Record, FromBlocks>());
    // The entries live in the same allocation as the record, so there is no separate buffer to
    // free. The room holds exactly the capacity asked for.
    record->values.useStorage(roomRequest.room, capacity);
    return record;
}

RecordPtr makeRecord(size_t capacity) {
    // maker stays null here, since FromHeap does not look at it.
    roomRequest = RoomRequest{capacity * sizeof(ValueMap::Entry), nullptr};
    auto record = std::allocate_shared<Record>(WithValues<Record, FromHeap>());
    record->values.useStorage(roomRequest.room, capacity);
    return record;
}

std::string textOf(const Record& record, std::string_view key) {
    return record.values.get(key).toText();
}

// Null and text that does not parse as a decimal both count as 0, so callers cannot tell them from
// a real zero.
double numberOfValue(const Value& value) {
    if (value.isNumber()) return value.asNumber();
    if (value.isNull()) return 0;
    return parseDecimal(value.toText()).value_or(0);
}

double numberOf(const Record& record, std::string_view key) {
    return numberOfValue(record.values.get(key));
}

// Reads only the first ten characters, as YYYY-MM-DD, and ignores what follows: "2024-03-05T10:00"
// gives 5 March 2024. A shorter text, a wrong separator, a non-digit or an impossible day gives no
// date.
std::optional<Date> dateOfText(std::string_view text) {
    if (text.size() < 10) return std::nullopt;
    // Returns -1 at the first non-digit, a value that real digits cannot produce.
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

// Creates the table when the key is new, so it never fails to find one. Tables sit behind
// unique_ptr, so the returned reference stays valid while tables_ grows.
RecordStore::Table& RecordStore::table(std::string_view key) {
    if (const Table* t = findTable(key)) return const_cast<Table&>(*t);
    tables_.push_back(std::make_unique<Table>());
    tables_.back()->key = Key(key);
    return *tables_.back();
}

const RecordStore::Table* RecordStore::findTable(std::string_view key) const {
    const Key probe(key);
    for (const auto& t : tables_)
        if (t->key == probe) return t.get();
    return nullptr;
}

std::vector<std::string> RecordStore::tableKeys() const {
    std::vector<std::string> keys;
    for (const auto& t : tables_) keys.push_back(t->key.str());
    return keys;
}

// The list is copied but the records are shared, so the result keeps its membership and order when
// the store changes later.
std::vector<RecordPtr> RecordStore::recordsOf(std::string_view key) const {
    const Table* t = findTable(key);
    return t ? t->records() : std::vector<RecordPtr>{};
}

size_t RecordStore::countOf(std::string_view key) const {
    const Table* t = findTable(key);
    return t ? t->records().size() : 0;
}

namespace {
constexpr uint64_t kTagMask = 0xFFFFFFFFu;
// Packs position + 1 into the high half and the tag into the low half, so that 0 can mean an empty
// slot. Position 0 with tag 5 becomes 0x100000005, and positionOf turns the high 1 back into 0.
// Positions must therefore fit in 32 bits with one to spare.
uint64_t slotOf(uint32_t tag, size_t position) { return (static_cast<uint64_t>(position + 1) << 32) | tag; }
uint32_t tagOf(uint64_t slot) { return static_cast<uint32_t>(slot & kTagMask); }
size_t positionOf(uint64_t slot) { return static_cast<size_t>(slot >> 32) - 1; }
// Gives a power of two, which the tag & mask step relies on, with at least half the slots free: 8
// entries get 16 slots, 9 get 32.
size_t slotsFor(size_t entries) {
    size_t size = 16;
    while (size < entries * 2) size *= 2;
    return size;
}
}  // namespace

// Probes slot by slot from the tag's low bits until it meets the id or an empty slot. The loop
// ends because at least half the slots are empty. Tags are compared first, so a record is touched
// only on a tag match; records must be the list the positions were made for.
template <typename Id>
std::optional<size_t> RecordStore::IdIndex::findTagged(const std::vector<RecordPtr>& records, const Id& id,
                                                       uint32_t tag) const {
    if (slots_.empty()) return std::nullopt;
    const size_t mask = slots_.size() - 1;
    for (size_t i = tag & mask;; i = (i + 1) & mask) {
        uint64_t slot = slots_[i];
        if (slot == 0) return std::nullopt;
        if (tagOf(slot) == tag && records[positionOf(slot)]->id == id) return positionOf(slot);
    }
}

std::optional<size_t> RecordStore::IdIndex::find(const std::vector<RecordPtr>& records,
                                                 std::string_view id) const {
    return findTagged(records, id, idTag(id));
}

std::optional<size_t> RecordStore::IdIndex::find(const std::vector<RecordPtr>& records, const std::string& id,
                                                 uint32_t tag) const {
    return findTagged(records, id, tag);
}

void RecordStore::IdIndex::prefetch(uint32_t tag) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[tag & (slots_.size() - 1)]);
}

// Does not look for an existing entry; the caller must have checked that the id is new. With 16
// slots the eighth entry still fits, and the ninth (18 > 16) grows the index to 32.
void RecordStore::IdIndex::insert(size_t position, uint32_t tag) {
    if ((used_ + 1) * 2 > slots_.size()) resize(slotsFor(used_ + 1));
    place(slotOf(tag, position));
}

void RecordStore::IdIndex::insert(const std::vector<RecordPtr>& records, size_t position) {
    if ((used_ + 1) * 2 > slots_.size()) resize(slotsFor(used_ + 1));
    place(slotOf(idTag(records[position]->id), position));
}

// Needs a free slot, or the probe would not end; callers size the index first.
void RecordStore::IdIndex::place(uint64_t slot) {
    const size_t mask = slots_.size() - 1;
    size_t i = tagOf(slot) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slot;
    ++used_;
}

// Each slot carries its tag, so entries are placed anew without reading a record or hashing an id.
// used_ restarts at 0 because place counts every entry again.
void RecordStore::IdIndex::resize(size_t size) {
    std::vector<uint64_t> old;
    old.swap(slots_);
    slots_.assign(size, 0);
    used_ = 0;
    for (uint64_t slot : old)
        if (slot != 0) place(slot);
}

void RecordStore::IdIndex::reserve(size_t records) {
    if (records * 2 > slots_.size()) resize(slotsFor(records));
}

void RecordStore::IdIndex::rebuild(const std::vector<RecordPtr>& records) {
    slots_.assign(slotsFor(records.size()), 0);
    used_ = 0;
    for (size_t p = 0; p < records.size(); ++p) place(slotOf(idTag(records[p]->id), p));
}

RecordPtr RecordStore::getRecord(std::string_view key, std::string_view id) const {
    const Table* t = findTable(key);
    if (!t) return nullptr;
    auto pos = t->positions.find(t->records(), id);
    return pos ? t->records()[*pos] : nullptr;
}

// Must be called before every change to the list, because field indexes store positions in it.
// Clearing them first also drops their own hold on the list, so the copy is made only when
// something outside still uses it, such as an index handed to a RecordRange. That holder goes on
// seeing the old list.
std::vector<RecordPtr>& RecordStore::Table::writable() {
    indexes.clear();
    if (list.use_count() > 1) list = std::make_shared<std::vector<RecordPtr>>(*list);
    return *list;
}

void RecordStore::put(RecordPtr record) {
    Table& t = table(record->table);
    std::vector<RecordPtr>& records = t.writable();
    if (auto pos = t.positions.find(records, record->id)) {
        // A known id keeps its position, so the id index needs no change.
        records[*pos] = std::move(record);
        return;
    }
    records.push_back(std::move(record));
    // The id is read from the list, since record was moved away by the line before.
    t.positions.insert(records, records.size() - 1);
}

// Tags passed in from outside must come from this same function, or lookups by id will miss.
uint32_t RecordStore::idTag(std::string_view id) { return static_cast<uint32_t>(hashText(id)); }

void RecordStore::putRecords(std::string_view key, std::vector<RecordPtr> batch) {
    std::vector<uint32_t> tags(batch.size());
    // The records of a large batch are far apart in memory: ask for them a few ahead.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < batch.size(); ++i) {
        if (i + kAhead < batch.size()) __builtin_prefetch(&batch[i + kAhead]->id);
        tags[i] = idTag(batch[i]->id);
    }
    putRecords(key, std::move(batch), tags);
}

// tags[i] must be idTag of batch[i]->id, with one tag for each record. When an id occurs more than
// once, the last record wins and takes the place of the first.
void RecordStore::putRecords(std::string_view key, std::vector<RecordPtr> batch, const std::vector<uint32_t>& tags) {
    if (batch.empty()) return;
    Table& t = table(key);
    std::vector<RecordPtr>& records = t.writable();
    const size_t before = records.size(), count = batch.size();
    // Sized for the whole batch up front, so the slots stay where they are while they are being
    // prefetched.
    t.positions.reserve(before + count);
    // The batch goes in behind the records (an empty table takes it as it is); then each new
    // one is checked against those before it, and a repeated id replaces in place.
    if (before == 0) {
        records = std::move(batch);
    } else {
        records.reserve(before + count);
        std::move(batch.begin(), batch.end(), std::back_inserter(records));
    }
    // end is where the next new record goes. With 2 records before and a batch of new ids a, b, a,
    // c, the first two stay at 2 and 3, the second a replaces position 2, and c moves from 5 to 4.
    // The list is then cut to 5.
    size_t end = before;
    // Slots are far apart in memory: each is asked for a few records ahead.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) t.positions.prefetch(tags[i + kAhead]);
        RecordPtr& record = records[before + i];
        if (auto pos = t.positions.find(records, record->id, tags[i])) {
            records[*pos] = std::move(record);
            continue;
        }
        if (end != before + i) records[end] = std::move(record);
        t.positions.insert(end++, tags[i]);
    }
    records.resize(end);
    markDirty(std::string(key));
}

void RecordStore::putRecord(RecordPtr record) {
    // Copied first, because put takes the record over and it may be gone afterwards.
    std::string key = record->table;
    put(std::move(record));
    markDirty(key);
}

// Unlike putRecord, leaves the table unmarked, so filling a store does not by itself cause a save.
void RecordStore::loadRecord(RecordPtr record) { put(std::move(record)); }


void RecordStore::removeRecord(std::string_view key, std::string_view id) {
    Table& t = table(key);
    // Looked up before writable() is called, so an unknown id neither drops the field indexes nor
    // copies the list.
    if (auto pos = t.positions.find(t.records(), id)) {
        std::vector<RecordPtr>& records = t.writable();
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(*pos));
        // Erasing moves every later record down by one, so their stored positions are all out of
        // date.
        t.positions.rebuild(records);
    }
    markDirty(std::string(key));
}

// The first query on a field builds an index of the whole table; later ones reuse it until the
// next writable() call clears it. Only text values are indexed, so a record without the field is
// not found by asking for an empty text.
RecordRange RecordStore::recordsWhere(std::string_view key, std::string_view field, std::string_view text) const {
    const Table* t = findTable(key);
    if (!t) return {};
    const Key fieldKey(field);
    std::shared_ptr<const Table::FieldIndex> index;
    for (const auto& [indexed, fieldIndex] : t->indexes)
        if (indexed == fieldKey) index = fieldIndex;
    if (!index) index = t->indexes.emplace_back(fieldKey, Table::buildIndex(t->list, field)).second;
    auto g = index->group(text);
    if (!g) return {};
    // The raw pointers are taken before index is moved into the range. They point into the index
    // and its list, so the range needs that shared pointer to keep them valid.
    const RecordPtr* records = index->records->data();
    const uint32_t* first = index->positions.data() + index->starts[*g];
    const uint32_t* last = index->positions.data() + index->starts[*g + 1];
    return RecordRange(std::move(index), records, first, last);
}

std::optional<uint32_t> RecordStore::Table::FieldIndex::group(std::string_view text) const {
    if (slots.empty()) return std::nullopt;
    const size_t mask = slots.size() - 1;
    if (Key::fitsInline(text)) {
        const Key probe(text);
        // Tries the group after the last hit, then the last hit itself, before hashing. Callers
        // that go through parents in index order thus find each group with one comparison.
        for (uint32_t g : {lastGroup + 1, lastGroup})
            if (g < keys.size() && keys[g] == probe) return lastGroup = g;
        const auto tag = static_cast<uint32_t>(probe.hash());
        for (size_t i = tag & mask;; i = (i + 1) & mask) {
            uint64_t slot = slots[i];
            if (slot == 0) return std::nullopt;
            if (tagOf(slot) == tag && keys[positionOf(slot)] == probe)
                return lastGroup = static_cast<uint32_t>(positionOf(slot));
        }
    }
    // Longer text is hashed and compared as it is, without building a Key. This relies on hashText
    // agreeing with Key::hash, which made the tags in buildIndex.
    const auto tag = static_cast<uint32_t>(hashText(text));
    for (size_t i = tag & mask;; i = (i + 1) & mask) {
        uint64_t slot = slots[i];
        if (slot == 0) return std::nullopt;
        if (tagOf(slot) == tag && keys[positionOf(slot)] == text) return static_cast<uint32_t>(positionOf(slot));
    }
}

// Works in three passes: runs of equal neighbours, one group for each distinct value, then
// positions sorted by group. The index shares ownership of the list it was built from, so its
// positions keep their meaning after the table moves on to a copy.
std::shared_ptr<RecordStore::Table::FieldIndex> RecordStore::Table::buildIndex(
    std::shared_ptr<const std::vector<RecordPtr>> list, std::string_view field) {
    auto built = std::make_shared<Table::FieldIndex>();
    Table::FieldIndex& index = *built;
    index.records = std::move(list);
    const std::vector<RecordPtr>& records = *index.records;
    // First the records in store order: children mostly sit next to their siblings, so runs of
    // equal values need one key and one hash between them.
    struct Run {
        Key key;
        uint32_t tag = 0;
        uint32_t length = 0;
    };
    std::vector<Run> runs;
    std::vector<uint32_t>& positions = index.positions;  // of the records with a text value
    positions.reserve(records.size());
    const Key fieldKey(field);
    constexpr size_t kRecordsAhead = 8;
    for (size_t r = 0; r < records.size(); ++r) {
        if (r + kRecordsAhead < records.size()) {
            const char* ahead = reinterpret_cast<const char*>(records[r + kRecordsAhead].get());
            __builtin_prefetch(ahead + 32);
            __builtin_prefetch(ahead + 96);
        }
        const Value* v = records[r]->values.findKey(fieldKey);
        // Records without a text value break no run: the records on either side still join if
        // their values are equal.
        if (!v || !v->isText()) continue;
        Key text(v->asText());
        if (runs.empty() || !(runs.back().key == text)) {
            const auto tag = static_cast<uint32_t>(text.hash());
            runs.push_back(Run{std::move(text), tag, 0});
        }
        ++runs.back().length;
        positions.push_back(static_cast<uint32_t>(r));
    }

    // Then a group per distinct value. The slots are far apart in memory: each is asked for a
    // few runs ahead, and sized up front so they never move meanwhile.
    index.slots.assign(slotsFor(runs.size()), 0);
    // There can be no more groups than runs, so the keys do not move either.
    index.keys.reserve(runs.size());
    const size_t mask = index.slots.size() - 1;
    std::vector<uint32_t> groupOf(runs.size());
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (i + kAhead < runs.size()) __builtin_prefetch(&index.slots[runs[i + kAhead].tag & mask]);
        Run& run = runs[i];
        uint32_t g = UINT32_MAX;
        size_t s = run.tag & mask;
        for (;; s = (s + 1) & mask) {
            uint64_t slot = index.slots[s];
            if (slot == 0) break;
            if (tagOf(slot) == run.tag && index.keys[positionOf(slot)] == run.key) {
                g = static_cast<uint32_t>(positionOf(slot));
                break;
            }
        }
        if (g == UINT32_MAX) {
            g = static_cast<uint32_t>(index.keys.size());
            index.keys.push_back(std::move(run.key));
            // The search stopped with s on the first empty slot of this tag's probe path, which is
            // where a later lookup will expect the group.
            index.slots[s] = slotOf(run.tag, g);
        }
        groupOf[i] = g;
    }

    // Last, each group's positions in store order. When no value came back after another one
    // (the usual case for children), every run is its own group and the positions are in place.
    const size_t groups = index.keys.size();
    // Lengths are counted one place to the right, so the running sum turns them into start
    // offsets. Values a, a, b, a give runs of 2, 1, 1 and groups 0, 1, 0; starts goes from 0, 3, 1
    // to 0, 3, 4, and the positions end up as 0, 1, 3, 2.
    index.starts.assign(groups + 1, 0);
    for (size_t i = 0; i < runs.size(); ++i) index.starts[groupOf[i] + 1] += runs[i].length;
    for (size_t g = 0; g < groups; ++g) index.starts[g + 1] += index.starts[g];
    if (groups == runs.size()) return built;
    std::vector<uint32_t> grouped(positions.size());
    // A write cursor for each group; starts itself must stay unchanged for lookups.
    std::vector<uint32_t> fill(index.starts.begin(), index.starts.end() - 1);
    size_t from = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        std::copy_n(positions.begin() + static_cast<std::ptrdiff_t>(from), runs[i].length,
                    grouped.begin() + fill[groupOf[i]]);
        fill[groupOf[i]] += runs[i].length;
        from += runs[i].length;
    }
    positions = std::move(grouped);
    return built;
}

RecordRange RecordStore::childrenOf(const TableDef& child, const Record& parent) const {
    // A table without a parent field has no children to offer, which gives an empty range, not an
    // error.
    if (!child.parentField) return {};
    return recordsWhere(child.key, *child.parentField, parent.id);
}

namespace {
// Appends v in base 36 to out.
void appendBase36(uint64_t v, std::string& out) {
    // A 64-bit value needs at most 13 digits in base 36. They are filled in from the back, and the
    // do loop makes 0 come out as "0".
    char digits[16];
    size_t n = sizeof digits;
    do {
        digits[--n] = "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36];
        v /= 36;
    } while (v > 0);
    out.append(digits + n, sizeof digits - n);
}
const std::string kCountersName = "_counters";
}  // namespace

std::string RecordStore::newRecordId() { return newRecordId(idTimePart(clock_->nowMicros())); }

std::string RecordStore::idTimePart(int64_t micros) {
    std::string part;
    // A clock before the epoch counts as 0; a negative value would turn into a huge unsigned one.
    appendBase36(static_cast<uint64_t>(std::max<int64_t>(micros, 0)), part);
    return part;
}

// Joins the time part and the current sequence, then steps the sequence on for the next id, so ids
// made in the same microsecond still differ.
std::string RecordStore::newRecordId(std::string_view timePart) {
    // No reserve: an id of up to 15 characters stays inside the string, with no allocation.
    std::string id(timePart);
    id += idSequence_;
    // Adds one in base 36, carrying from the right: "9" becomes "a", "1z" becomes "20", and "zz"
    // runs out of digits and grows to "100".
    for (size_t i = idSequence_.size();; --i) {
        if (i == 0) {
            idSequence_.insert(idSequence_.begin(), '1');
            break;
        }
        char& digit = idSequence_[i - 1];
        if (digit == 'z') {
            digit = '0';
            continue;
        }
        digit = digit == '9' ? 'a' : static_cast<char>(digit + 1);
        break;
    }
    return id;
}

std::string RecordStore::nextNumber(const std::string& key, std::string_view prefix) {
    return numberText(prefix, drawNumbers(key, 1));
}

// The counter holds the last number given out, and a missing one counts as 0. At 7, drawing 3
// returns 8 and stores 10, so the caller owns 8 to 10. A count of 0 reserves nothing and marks
// nothing dirty.
int64_t RecordStore::drawNumbers(const std::string& key, size_t count) {
    int64_t first = counter(key).value_or(0) + 1;
    if (count == 0) return first;
    counters_.set(key, Value(first + static_cast<int64_t>(count) - 1));
    markDirty(kCountersName);
    return first;
}

std::string RecordStore::numberText(std::string_view prefix, int64_t n) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    auto count = static_cast<size_t>(end - digits);
    std::string number(prefix);
    // Pads to four digits and never shortens: 42 becomes "0042" and 12345 stays whole.
    if (count < 4) number.append(4 - count, '0');
    number.append(digits, count);
    return number;
}

std::optional<int64_t> RecordStore::counter(std::string_view key) const {
    const Value* v = counters_.find(key);
    if (!v || !v->isNumber()) return std::nullopt;
    // A counter stored as a real loses its fraction, so 7.9 reads as 7.
    return v->isInt() ? v->asInt() : static_cast<int64_t>(v->asReal());
}

// Does not mark the counters dirty, unlike drawNumbers; a caller that wants the value saved must
// do that itself.
void RecordStore::setCounter(std::string_view key, int64_t value) { counters_.set(key, Value(value)); }

void RecordStore::setSettings(ValueMap settings) {
    settings_ = std::move(settings);
    markDirty("_settings");
}

void RecordStore::markDirty(const std::string& name) {
    // Each name is kept once, in the order of first marking.
    if (std::find(dirty_.begin(), dirty_.end(), name) == dirty_.end()) dirty_.push_back(name);
}

// Empties the list as it returns it, so the caller must save these names or mark them again if
// saving fails.
std::vector<std::string> RecordStore::takeDirty() {
    std::vector<std::string> out;
    out.swap(dirty_);
    return out;
}

Date RecordStore::today() const { return clock_->localToday(); }

}  // namespace medora
