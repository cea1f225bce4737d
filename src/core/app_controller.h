#pragma once
// The application's single state object: it owns the definition, the record store and the data
// folder, and every change of records, counters or settings goes through it and ends in
// saveDirty, which writes what changed, schedules a sync and notifies the listeners.
//
//   AppController app(definition, clock, scheduler);
//   app.loadAll();
//   auto order = app.newRecord(app.definition().tableByKey("orders"));
//   app.saveRecord(order, {{"patient", patientId}});   // draws LAB-0001, writes, notifies

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/definition.h"
#include "core/value.h"
#include "storage/data_folder.h"
#include "storage/record_store.h"

namespace medora {

class Clock;
class Scheduler;

// A save that could not reach the disk. The changes stay in memory and the names are dirty
// again, so the next save retries them.
struct SaveFailure {
    std::string message;               // English sentence for the user
    std::vector<std::string> names;    // names that were not written
    std::string detail;                // the system's reason, for diagnostics
};

class AppController {
public:
    using ListenerId = uint64_t;

    AppController(AppDefinition definition, const Clock& clock, Scheduler& scheduler,
                  std::optional<std::string> dataFolder = {});
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    const AppDefinition& definition() const { return definition_; }
    RecordStore& store() { return *store_; }
    const RecordStore& store() const { return *store_; }
    DataFolder& dataFolder() { return dataFolder_; }
    const Clock& clock() const { return clock_; }
    Scheduler& scheduler() { return scheduler_; }
    bool loaded() const { return loaded_; }

    ListenerId addListener(std::function<void()> listener);
    ListenerId addSaveFailureListener(std::function<void(const SaveFailure&)> listener);
    void removeListener(ListenerId id);
    void notifyListeners();

    void loadAll();
    std::optional<Value> readJsonFile(const std::string& name);
    // Writes every dirty name. Returns false when some could not be written; the listeners
    // then hear a SaveFailure.
    bool saveDirty();
    // Puts a store built elsewhere (a restored backup) in place of the current one.
    void replaceStore(std::unique_ptr<RecordStore> store);

    RecordPtr newRecord(const TableDef& table, const ValueMap& initial = {});
    bool isNew(const Record& record) const;
    RecordPtr saveRecord(RecordPtr record, const ValueMap& edited);
    void deleteRecord(const Record& record);
    std::vector<std::pair<const TableDef*, RecordPtr>> referencesTo(const Record& record) const;
    void loadSampleData();
    void saveSettings(ValueMap settings);

    std::string formatFieldValue(const Record& record, std::string_view key) const;
    std::string recordTitle(const Record* record) const;
    MoneyFormat moneyFormat() const;

    // Hooks for what comes with sync and languages.
    bool applyingRemote = false;
    std::function<bool()> syncIsOn;          // absent: sync is off
    std::function<void()> runSyncNow;        // fired by the pending-sync timer
    std::function<void()> restoreLanguage;   // step of the start-up load
    static constexpr std::chrono::milliseconds kPendingSyncDelay{8000};
    std::optional<uint64_t> pendingSyncTimer() const { return pendingSyncTimer_; }

private:
    ValueMap recordObject(const Record& record) const;
    void writeName(const std::string& name);
    void schedulePendingSync();

    AppDefinition definition_;
    const Clock& clock_;
    Scheduler& scheduler_;
    DataFolder dataFolder_;
    std::unique_ptr<RecordStore> store_;
    bool loaded_ = false;
    std::optional<uint64_t> pendingSyncTimer_;
    ListenerId nextListener_ = 0;
    std::vector<std::pair<ListenerId, std::function<void()>>> listeners_;
    std::vector<std::pair<ListenerId, std::function<void(const SaveFailure&)>>> failureListeners_;
};

// The record object of table files and backups: "id" first, then the values in order.
Value recordToJson(const Record& record);
// Fills a store's table from a JSON array (table files and backups); non-objects and elements
// without "id" are skipped.
void loadTableArray(RecordStore& store, const std::string& table, const Value& array);
void loadTableObject(RecordStore& store, const std::string& table, ValueMap&& object);
void loadCounters(RecordStore& store, const Value& object);

}  // namespace medora
