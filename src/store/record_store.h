#pragma once
// Every record of every table, the numbering counters and the settings, in memory. Does no file
// access. Tables are copy-on-write, so a copy of the store is a snapshot that costs a pointer
// per table: a background job reads one while the owner thread goes on changing its own.
//
// The AppController holds the live store and hands it out read-only; a change is made on a copy
// (see AppController::change), which logs what it did as a ChangeSet, and the copy then takes
// the live store's place.
//
//   RecordStore working = app.store();          // a snapshot
//   working.putRecord(editedOrder);
//   working.changes();                          // orders: updated [id]

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/value.h"
#include "model/definition.h"
#include "store/change_set.h"
#include "store/record.h"
#include "store/record_batch.h"
#include "store/record_range.h"

namespace medora {

class Clock;
class RecordIds;

class RecordStore {
public:
    explicit RecordStore(const Clock& clock);
    // A snapshot: shares every table with `other` and starts with no changes logged.
    RecordStore(const RecordStore& other);
    RecordStore(RecordStore&&) noexcept;
    RecordStore& operator=(const RecordStore&) = delete;
    RecordStore& operator=(RecordStore&&) noexcept;
    ~RecordStore();

    // The table's records in insertion order, as they stand now; O(1).
    RecordList recordsOf(std::string_view table) const;
    size_t countOf(std::string_view table) const;
    RecordPtr getRecord(std::string_view table, std::string_view id) const;
    // Records whose value of field is the text `text` (only a text value can be equal), in
    // insertion order.
    RecordRange recordsWhere(std::string_view table, std::string_view field,
                             std::string_view text) const;
    // Records of childTable whose parentField holds parent's id.
    RecordRange childrenOf(const TableDef& childTable, const Record& parent) const;
    std::vector<std::string> tableKeys() const;

    const ValueMap& settings() const { return settings_; }
    const ValueMap& counters() const { return counters_; }  // table key → integer
    std::optional<int64_t> counter(std::string_view table) const;

    const Clock& clock() const { return *clock_; }
    Date today() const;
    // Ids are made by a generator every copy of the store shares, so they never repeat.
    std::string newRecordId() const;

    // Changes, each logged in changes().
    // Replaces the record with the same id in place, else appends.
    void putRecord(RecordPtr record);
    void removeRecord(std::string_view table, std::string_view id);
    // Many at once in one pass over the table (ids it lacks are skipped), where one call per
    // id would re-index the table each time.
    void removeRecords(std::string_view table, const std::vector<std::string>& ids);
    // Draws the table's next number (counter + 1) and gives it as text: LAB-0005.
    std::string nextNumber(const std::string& table, std::string_view prefix);
    void setCounter(std::string_view table, int64_t value);
    // Raises each numbered table's counter to the highest number its records carry, so a lost,
    // damaged or lowered counter never gives a number twice.
    void repairCounters(const AppDefinition& definition);
    void setSettings(ValueMap settings);
    // Logs the table as changed although nothing in it did, so that it is written again.
    void touch(std::string_view table) { changes_.touch(table); }
    // A batch whose keepNew() records get new ids and, for a prefix, the numbers that follow
    // the table's counter.
    RecordBatch startBatch(std::string table, size_t expected,
                           std::optional<std::string> numberPrefix = {}) const;
    // Adds the batch's records (a repeated id replaces, in place); logs each as inserted, or
    // only the table when `logIds` is false (a load, which says reloaded instead).
    void insertBatch(RecordBatch&& batch, bool logIds = true);

    const ChangeSet& changes() const { return changes_; }
    ChangeSet takeChanges();

private:
    struct Table;
    const Table* findTable(std::string_view key) const;
    // The table, made this store's own first when a snapshot shares it.
    Table& writableTable(std::string_view key);

    const Clock* clock_;
    std::shared_ptr<RecordIds> ids_;
    // A store has a handful of tables, looked up on every call: a short list in first-use order.
    std::vector<std::shared_ptr<Table>> tables_;
    ValueMap settings_;
    ValueMap counters_;
    ChangeSet changes_;
};

// Calls `visit` with each record a change inserted into or updated in its table, as `after`
// (the store the change made) holds it. A change that only added records (an import, a batch)
// left them at the end of the table, where they are read in order without a lookup per id.
void forEachPut(const RecordStore& after, const TableChanges& change,
                const std::function<void(const Record&)>& visit);

}  // namespace medora
