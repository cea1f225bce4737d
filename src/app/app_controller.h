#pragma once
// The application's single state object and its one mutation path. It owns the definition, the
// live record store and the storage backend. Every change of records, counters or settings is
// made on a copy of the store; when the whole change succeeded, the copy takes the live store's
// place, the backend saves it, and listeners receive the change as a ChangeSet. A change that
// throws leaves everything as it was.
//
//   AppController app(definition, clock, scheduler, std::make_unique<JsonFolderBackend>(files,
//   definition.id)); app.loadAll(); RecordPtr order =
//   app.saveRecord(*app.newRecord(app.definition().tableByKey("orders")),
//                                    {{"patient", patientId}});   // draws LAB-0001, saves,
//                                    notifies

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/value.h"
#include "model/definition.h"
#include "model/document_content.h"
#include "store/change_set.h"
#include "store/record_store.h"
#include "store/storage_backend.h"

namespace medora {

class Clock;
class PrintService;
class Scheduler;

// A save that could not reach the disk. The changes stay in memory and the backend writes them
// again with the next save (or retrySave).
struct SaveFailure {
    std::string message;             // English sentence for the user
    std::vector<std::string> names;  // what was not written
    std::string detail;              // the system's reason, for diagnostics
};

class AppController {
public:
    using ListenerId = uint64_t;

    AppController(AppDefinition definition, const Clock& clock, Scheduler& scheduler,
                  std::unique_ptr<StorageBackend> backend);
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    const AppDefinition& definition() const { return definition_; }
    // The live store, read-only. Copy it for a snapshot (a pointer per table).
    const RecordStore& store() const { return store_; }
    StorageBackend& backend() { return *backend_; }
    const Clock& clock() const { return clock_; }
    Scheduler& scheduler() { return scheduler_; }
    bool loaded() const { return loaded_; }
    // False from a save that failed until a later one succeeds: then changes are in memory
    // that are not on disk. A save still under way in the background counts as neither.
    bool lastSaveSucceeded() const { return lastSaveSucceeded_; }
    // What the last load found and the user must hear of (files kept aside, records dropped),
    // until each is dismissed.
    const std::vector<StorageNotice>& storageNotices() const { return notices_; }
    void dismissStorageNotice(size_t index);

    ListenerId addListener(std::function<void(const ChangeSet&)> listener);
    // Hears every save that failed, including one that failed in the background after its
    // change went live.
    ListenerId addSaveFailureListener(std::function<void(const SaveFailure&)> listener);
    // Hears the first save that succeeds after one failed: every change is on disk again.
    ListenerId addSavedAgainListener(std::function<void()> listener);
    void removeListener(ListenerId id);

    // Reads everything through the backend into a fresh store; listeners hear a reloaded set.
    void loadAll();

    // The one mutation path: `edit` changes a copy of the store; when it returns, the copy is
    // checked, saved, becomes the live store, and its ChangeSet reaches the listeners. When it
    // throws, nothing changed. A change whose texts are not valid UTF-8, or that the storage
    // refuses (a table over the size limit, a file that could not be moved aside), throws
    // UserError with the storage's sentence before it goes live, and changes nothing either.
    // One that fails on a disk error, now or in the background, is kept in memory, reported to
    // the save-failure listeners and written again with the next save. Returns the ChangeSet.
    ChangeSet change(const std::function<void(RecordStore&)>& edit);
    // Adds or replaces records of any tables as one change.
    ChangeSet putRecords(std::vector<RecordPtr> records);
    // Adds a batch made with store().startBatch as one change.
    ChangeSet insertBatch(RecordBatch&& batch);
    // Puts a store built elsewhere (a restored backup) in place of the current one and writes
    // every file. When the files cannot all be written, throws UserError and nothing changed.
    ChangeSet replaceAll(std::unique_ptr<RecordStore> store);
    void saveSettings(ValueMap settings);
    void loadSampleData();
    // Writes again what failed to reach the disk; the outcome reaches the listeners as any
    // save's does.
    void retrySave();

    // A record for the form: a new id, the fields' defaults, then `initial`. Not stored.
    std::shared_ptr<Record> newRecord(const TableDef& table, const ValueMap& initial = {}) const;
    bool isNew(const Record& record) const;
    // The form's save: `base` (stored or from newRecord) with the edited values; a new record
    // of a numbered table draws its number. Throws UserError when a required field is empty.
    RecordPtr saveRecord(const Record& base, const ValueMap& edited);
    // Removes the record and its children; throws UserError when other records use it.
    void deleteRecord(const Record& record);
    std::vector<std::pair<const TableDef*, RecordPtr>> referencesTo(const Record& record) const;

    // Renders `content` off the owner thread, with the business details of the settings, and
    // hands the PDF to the print service under its job name (printJobName). Nothing changes
    // either way. When rendering or the hand-over fails, `failed` receives the sentence for the
    // user, translated and followed by the reason, on the owner thread.
    void printDocument(DocumentContent content,
                       std::function<void(const std::string& message)> failed);

    std::string formatFieldValue(const Record& record, std::string_view key) const;
    std::string recordTitle(const Record* record) const;
    MoneyFormat moneyFormat() const;

    // A step of the start-up load that comes with languages.
    std::function<void()> restoreLanguage;
    // What printing needs from the program: the PDF renderer links Qt, which the engine may
    // not, and the print service is the platform's. Either absent: printing fails and says so.
    std::function<std::string(const DocumentContent&, const BusinessDetails&)> documentRenderer;
    std::shared_ptr<PrintService> printService;

private:
    // Tells the listeners of a change now live, and of a save that failed.
    void announce(const ChangeSet& changes, const SaveOutcome& outcome);
    // Takes in how a save ended: now, or later from a backend that writes in the background.
    void written(const SaveOutcome& outcome);
    // Throws UserError when the storage would refuse `after`.
    void checkRefusal(const ChangeSet& changes, const RecordStore& after);

    AppDefinition definition_;
    const Clock& clock_;
    Scheduler& scheduler_;
    std::unique_ptr<StorageBackend> backend_;
    RecordStore store_;
    bool loaded_ = false;
    bool lastSaveSucceeded_ = true;
    std::vector<StorageNotice> notices_;
    ListenerId nextListener_ = 0;
    std::vector<std::pair<ListenerId, std::function<void(const ChangeSet&)>>> listeners_;
    std::vector<std::pair<ListenerId, std::function<void(const SaveFailure&)>>> failureListeners_;
    std::vector<std::pair<ListenerId, std::function<void()>>> savedAgainListeners_;
};

}  // namespace medora
