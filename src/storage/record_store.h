#pragma once
// Every record of every table, the numbering counters and the settings, in memory, with the
// names that changed since the last save. Does no file access: the AppController loads it and
// writes its dirty names.
//
// Records are shared (std::shared_ptr): the store, a detail screen and an action hold the same
// object. Whoever changes a record's values puts it back with putRecord, which also drops the
// lookup indexes of its table.

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "core/definition.h"
#include "core/value.h"

namespace medora {

class Clock;

struct Record {
    std::string table;
    std::string id;
    ValueMap values;  // never holds "id"
};

// A new record (table and id empty) with room for `capacity` values in its own allocation:
// one allocation instead of two, and the values next to the record in memory.
RecordPtr makeRecord(size_t capacity);

// makeRecord for many records at once (an import): they come out of shared 1 MiB blocks
// instead of an allocation each. A block is freed with the last of its records, so the memory
// of a record dropped before then waits for its neighbours.
class RecordMaker {
public:
    RecordPtr make(size_t capacity);

private:
    friend struct FromBlocks;
    static constexpr size_t kBlockBytes = size_t{1} << 20;
    void* take(size_t bytes);
    detail::ChunkCarver blocks_{kBlockBytes};
};

// What recordsWhere finds: the records in store order, read-only. It keeps them alive, also
// after their table changes, without copying them or touching each one.
class RecordRange {
public:
    class iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = RecordPtr;
        using difference_type = std::ptrdiff_t;
        using pointer = const RecordPtr*;
        using reference = const RecordPtr&;
        iterator() = default;
        iterator(const RecordPtr* records, const uint32_t* at) : records_(records), at_(at) {}
        reference operator*() const { return records_[*at_]; }
        pointer operator->() const { return &records_[*at_]; }
        reference operator[](difference_type n) const { return records_[at_[n]]; }
        iterator& operator++() { ++at_; return *this; }
        iterator operator++(int) { iterator old = *this; ++at_; return old; }
        iterator& operator--() { --at_; return *this; }
        iterator operator--(int) { iterator old = *this; --at_; return old; }
        iterator& operator+=(difference_type n) { at_ += n; return *this; }
        iterator& operator-=(difference_type n) { at_ -= n; return *this; }
        friend iterator operator+(iterator i, difference_type n) { return i += n; }
        friend iterator operator+(difference_type n, iterator i) { return i += n; }
        friend iterator operator-(iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const iterator& a, const iterator& b) { return a.at_ - b.at_; }
        friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const iterator& a, const iterator& b) { return a.at_ <=> b.at_; }

    private:
        const RecordPtr* records_ = nullptr;
        const uint32_t* at_ = nullptr;
    };
    using const_iterator = iterator;

    RecordRange() = default;
    RecordRange(std::shared_ptr<const void> keep, const RecordPtr* records, const uint32_t* first,
                const uint32_t* last)
        : keep_(std::move(keep)), records_(records), first_(first), last_(last) {}
    iterator begin() const { return {records_, first_}; }
    iterator end() const { return {records_, last_}; }
    size_t size() const { return static_cast<size_t>(last_ - first_); }
    bool empty() const { return first_ == last_; }
    const RecordPtr& operator[](size_t i) const { return records_[first_[i]]; }
    const RecordPtr& front() const { return records_[*first_]; }
    std::vector<RecordPtr> toVector() const { return {begin(), end()}; }

private:
    std::shared_ptr<const void> keep_;
    const RecordPtr* records_ = nullptr;
    const uint32_t* first_ = nullptr;
    const uint32_t* last_ = nullptr;
};


// Reading rules shared by statistics, reports, documents and formatting.
std::string textOf(const Record& record, std::string_view key);
double numberOf(const Record& record, std::string_view key);
std::optional<Date> dateOf(const Record& record, std::string_view key);
// The same rules over a bare value.
double numberOfValue(const Value& value);
std::optional<Date> dateOfText(std::string_view text);

class RecordStore {
public:
    explicit RecordStore(const Clock& clock) : clock_(&clock) {}
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // The table's records in insertion order (a new list).
    std::vector<RecordPtr> recordsOf(std::string_view table) const;
    size_t countOf(std::string_view table) const;
    RecordPtr getRecord(std::string_view table, std::string_view id) const;
    // Replaces a record with the same id in place, else appends; marks the table dirty.
    void putRecord(RecordPtr record);
    // putRecord for many records of one table (each record's table must be `table`); moving the
    // records in spares a reference count update per record.
    void putRecords(std::string_view table, std::vector<RecordPtr> records);
    // The same with each id's idTag, which a caller making or reading the ids computes while
    // they are at hand: a large batch is then not read once more just to hash its ids.
    void putRecords(std::string_view table, std::vector<RecordPtr> records, const std::vector<uint32_t>& idTags);
    static uint32_t idTag(std::string_view id);
    void removeRecord(std::string_view table, std::string_view id);
    // Records whose value of field is the text `text` (only a text value can be equal), in
    // insertion order. Answered from an index per (table, field) built on first use.
    RecordRange recordsWhere(std::string_view table, std::string_view field, std::string_view text) const;
    // Records of childTable whose parentField holds parent's id.
    RecordRange childrenOf(const TableDef& childTable, const Record& parent) const;

    std::string newRecordId();
    // The same for a bulk operation that read the clock once (idTimePart of its time): the
    // sequence keeps ids apart.
    std::string newRecordId(std::string_view timePart);
    static std::string idTimePart(int64_t micros);
    std::string nextNumber(const std::string& table, std::string_view prefix);
    // Draws `count` numbers at once and gives the first; the caller formats each with numberText.
    int64_t drawNumbers(const std::string& table, size_t count);
    static std::string numberText(std::string_view prefix, int64_t n);

    const ValueMap& settings() const { return settings_; }
    void setSettings(ValueMap settings);
    // Loading only: replaces without marking dirty.
    void loadSettings(ValueMap settings) { settings_ = std::move(settings); }

    const ValueMap& counters() const { return counters_; }  // table key → integer
    void setCounter(std::string_view table, int64_t value);
    std::optional<int64_t> counter(std::string_view table) const;

    // Names to write at the next save, in insertion order.
    const std::vector<std::string>& dirty() const { return dirty_; }
    void markDirty(const std::string& name);
    std::vector<std::string> takeDirty();
    void clearDirty() { dirty_.clear(); }

    // Loading only: appends or replaces without marking dirty.
    void loadRecord(RecordPtr record);

    const Clock& clock() const { return *clock_; }
    Date today() const;
    std::vector<std::string> tableKeys() const;

private:
    // id → position in an open-addressing table over the records themselves: no copies of the
    // ids and no allocation per record, which keeps loading a large table cheap.
    class IdIndex {
    public:
        std::optional<size_t> find(const std::vector<RecordPtr>& records, std::string_view id) const;
        // Reads the id only on a tag match: a record's id is often not in the cache.
        std::optional<size_t> find(const std::vector<RecordPtr>& records, const std::string& id, uint32_t tag) const;
        void insert(size_t position, uint32_t tag);
        // Brings the slot a lookup of this tag starts at into the cache.
        void prefetch(uint32_t tag) const;
        void insert(const std::vector<RecordPtr>& records, size_t position);
        void rebuild(const std::vector<RecordPtr>& records);
        void reserve(size_t records);

    private:
        template <typename Id>
        std::optional<size_t> findTagged(const std::vector<RecordPtr>& records, const Id& id, uint32_t tag) const;
        void resize(size_t slots);
        void place(uint64_t slot);
        // Low half: 32 bits of the id's hash, which also pick the slot, so most probes and
        // every resize never touch a record; high half: position + 1 (0 is empty).
        std::vector<uint64_t> slots_;
        size_t used_ = 0;
    };

    struct Table {
        // The records, shared with the lookup indexes and what they answered, which stays
        // valid after the table changes. Changes go through writable(): it drops the indexes
        // and copies the list first while an answer still holds it.
        std::shared_ptr<std::vector<RecordPtr>> list = std::make_shared<std::vector<RecordPtr>>();
        const std::vector<RecordPtr>& records() const { return *list; }
        std::vector<RecordPtr>& writable();
        IdIndex positions;
        // Per field: value text → group, and each group's positions in insertion order, laid
        // out flat. Keys are copies: a shared record may be edited before it is put back.
        struct FieldIndex {
            std::shared_ptr<const std::vector<RecordPtr>> records;
            std::vector<uint64_t> slots;     // open addressing: hash low, group + 1 high
            std::vector<Key> keys;           // per group
            std::vector<uint32_t> starts;    // group g holds positions[starts[g] .. starts[g+1])
            std::vector<uint32_t> positions;
            std::optional<uint32_t> group(std::string_view text) const;
            // The group found last: callers often walk parents in store order, and children
            // are stored in the same order, so the next answer is usually the next group.
            mutable uint32_t lastGroup = 0;
        };
        static std::shared_ptr<FieldIndex> buildIndex(std::shared_ptr<const std::vector<RecordPtr>> records,
                                                      std::string_view field);
        // A table is asked about a few fields at most: a short list beats hashing the name.
        mutable std::vector<std::pair<Key, std::shared_ptr<const FieldIndex>>> indexes;
        Key key;
    };

    Table& table(std::string_view key);
    const Table* findTable(std::string_view key) const;
    void put(RecordPtr record);

    const Clock* clock_;
    // A store has a handful of tables, looked up on every call: a short list in first-use order.
    std::vector<std::unique_ptr<Table>> tables_;
    ValueMap settings_;
    ValueMap counters_;
    // The count of ids made so far, in base 36: counted on in place, so a bulk import does not
    // divide for every id.
    std::string idSequence_ = "0";
    std::vector<std::string> dirty_;
};

}  // namespace medora
