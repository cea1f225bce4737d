/*
 * Holds the live record store and takes every edit to disk and to the listeners. An edit runs on a
 * copy of the store, is checked, handed to the backend, and only then swapped in and announced;
 * saving, deleting, settings and sample data all go this way through change(). Loading and
 * restoring swap in a whole store instead. Save results, immediate or reported later by the
 * backend, meet in written(), which tells the failure and saved-again listeners. Printing works
 * from copies on a background task.
 */
#include "app/app_controller.h"

#include <map>

#include <algorithm>

#include "app/document_printing.h"
#include "app/formatting.h"
#include "base/errors.h"
#include "base/json.h"
#include "l10n/translate.h"
#include "platform/clock.h"
#include "platform/print_service.h"
#include "platform/scheduler.h"
#include "store/storage_texts.h"

namespace medora {

namespace {
const char* const kSaveFailed = translatable("Your last changes are not on disk yet.");

// What is wrong with a stored text: nothing, not UTF-8, or a control character that would act
// on a terminal or turn a printed line around (ESC, BEL, the right-to-left override). Tab and
// line breaks are text.
const char* textProblem(std::string_view text) {
    // Read as unsigned bytes: with a signed char, bytes from 0x80 up would be negative and pass
    // for control characters below 0x20.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    // Most texts are ASCII: one pass finds its control characters, and only a text with other
    // bytes is checked as UTF-8 (which comes first) and for the wider controls.
    unsigned char all = 0;
    bool control = false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        // Gathers the high bits of all bytes, so one comparison after the loop tells whether the
        // text is pure ASCII.
        all |= c;
        control |= c < 0x20 ? c != '\t' && c != '\n' && c != '\r' : c == 0x7F;
    }
    if (all < 0x80) return control ? storage_texts::kControlCharacter : nullptr;
    if (!isValidUtf8(text)) return storage_texts::kInvalidText;
    if (control) return storage_texts::kControlCharacter;
    // Plain byte comparison is enough because the text is known to be valid UTF-8, where 0xC2 and
    // 0xE2 occur only as lead bytes. U+202E, for example, is E2 80 AE and meets the first range;
    // U+2066 is E2 81 A6 and meets the second.
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        // U+0080..U+009F; U+202A..U+202E and U+2066..U+2069, the bidirectional overrides.
        if (c == 0xC2 && i + 1 < n && p[i + 1] >= 0x80 && p[i + 1] <= 0x9F)
            return storage_texts::kControlCharacter;
        if (c == 0xE2 && i + 2 < n &&
            ((p[i + 1] == 0x80 && p[i + 2] >= 0xAA && p[i + 2] <= 0xAE) ||
             (p[i + 1] == 0x81 && p[i + 2] >= 0xA6 && p[i + 2] <= 0xA9)))
            return storage_texts::kControlCharacter;
    }
    return nullptr;
}

// Walks lists and maps to any depth, map keys included, and returns the first problem found.
// Values that hold no text, such as numbers, pass.
const char* valueProblem(const Value& value) {
    if (value.isText()) return textProblem(value.asText());
    if (value.isList()) {
        for (const Value& item : value.asList())
            if (const char* problem = valueProblem(item)) return problem;
    }
    if (value.isMap()) {
        for (const auto& [key, item] : value.asMap()) {
            if (const char* problem = textProblem(key.view())) return problem;
            if (const char* problem = valueProblem(item)) return problem;
        }
    }
    return nullptr;
}

const char* recordProblem(const Record& record) {
    if (const char* problem = textProblem(record.id)) return problem;
    for (const auto& [key, value] : record.values) {
        if (const char* problem = textProblem(key.view())) return problem;
        if (const char* problem = valueProblem(value)) return problem;
    }
    return nullptr;
}

// Only plain text enters the store, whatever the door: a form, the CLI, an import, a restore.
void checkTexts(const RecordStore& store, const ChangeSet& changes) {
    auto refuse = [](const char* problem, const std::string& what) {
        throw UserError(translate(problem, {{"what", what}}));
    };
    for (const TableChanges& table : changes.tables) {
        // After a reload the whole table is checked, since the change set then names tables rather
        // than single records. Otherwise only the records put by this change are read, which keeps
        // a small edit cheap in a large store.
        if (changes.reloaded) {
            for (const RecordPtr& record : store.recordsOf(table.table))
                if (const char* problem = recordProblem(*record)) refuse(problem, table.table);
            continue;
        }
        forEachPut(store, table, [&](const Record& record) {
            if (const char* problem = recordProblem(record)) refuse(problem, table.table);
        });
    }
    if (changes.settings)
        if (const char* problem = valueProblem(Value(store.settings())))
            refuse(problem, "the settings");
}
}  // namespace

AppController::AppController(AppDefinition definition, const Clock& clock, Scheduler& scheduler,
                             std::unique_ptr<StorageBackend> backend)
    : definition_(std::move(definition)),
      clock_(clock),
      scheduler_(scheduler),
      backend_(std::move(backend)),
      store_(clock) {
    // The callback keeps a pointer to this controller, so the object must stay at its address for
    // as long as the backend may report a write.
    backend_->onWritten = [this](const SaveOutcome& outcome) { written(outcome); };
}

AppController::ListenerId AppController::addListener(
    std::function<void(const ChangeSet&)> listener) {
    // One counter numbers all three kinds of listener, so an id is unique across them and
    // removeListener() can look through every list without being told the kind.
    listeners_.emplace_back(++nextListener_, std::move(listener));
    return nextListener_;
}

AppController::ListenerId AppController::addSaveFailureListener(
    std::function<void(const SaveFailure&)> listener) {
    failureListeners_.emplace_back(++nextListener_, std::move(listener));
    return nextListener_;
}

AppController::ListenerId AppController::addSavedAgainListener(std::function<void()> listener) {
    savedAgainListeners_.emplace_back(++nextListener_, std::move(listener));
    return nextListener_;
}

void AppController::removeListener(ListenerId id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
    std::erase_if(failureListeners_, [id](const auto& l) { return l.first == id; });
    std::erase_if(savedAgainListeners_, [id](const auto& l) { return l.first == id; });
}

void AppController::loadAll() {
    // Loading fills a separate store, so if the backend throws, the live store and the notices
    // stay as they were.
    RecordStore fresh(clock_);
    std::vector<std::string> tables;
    for (const TableDef& table : definition_.tables) tables.push_back(table.key);
    backend_->load(fresh, tables);
    fresh.repairCounters(definition_);
    // Drops the changes recorded while loading and repairing; otherwise the first edit would carry
    // them along as its own.
    fresh.takeChanges();
    notices_ = backend_->notices();
    store_ = std::move(fresh);
    // Runs after the new store is in place and before the listeners, so what they redraw already
    // uses the restored language.
    if (restoreLanguage) restoreLanguage();
    loaded_ = true;
    ChangeSet loadedAll;
    loadedAll.reloaded = true;
    // A listener may remove itself while being called.
    auto copy = listeners_;
    for (auto& [id, fn] : copy) fn(loadedAll);
}

void AppController::dismissStorageNotice(size_t index) {
    if (index < notices_.size())
        notices_.erase(notices_.begin() + static_cast<std::ptrdiff_t>(index));
}

ChangeSet AppController::change(const std::function<void(RecordStore&)>& edit) {
    // The edit sees only this copy. If it throws, or the change is refused further down, the copy
    // is dropped and with it everything the edit did, including any counter it moved.
    RecordStore working = store_;
    edit(working);
    ChangeSet changes = working.takeChanges();
    // With nothing to save, the copy still becomes the live store, but there is no check, no write
    // and no call to the listeners.
    if (changes.empty()) {
        store_ = std::move(working);
        return changes;
    }
    checkRefusal(changes, working);
    // Saved before it goes live: a change the storage refuses is dropped whole.
    SaveOutcome outcome = backend_->save(changes, working);
    // Only a refusal drops the change. When the write merely fails, the edit still goes live, and
    // announce() reports it as unsaved so that it can be retried.
    if (outcome.refused()) throw UserError(outcome.refusal);
    store_ = std::move(working);
    announce(changes, outcome);
    return changes;
}

// Must run while store_ is still the old state, because the backend is given both the state before
// and the state after the change. Throws UserError and changes nothing itself.
void AppController::checkRefusal(const ChangeSet& changes, const RecordStore& after) {
    checkTexts(after, changes);
    // Asked before the change goes live, so that a backend writing in the background refuses
    // on the spot what its write would refuse later.
    if (std::string refusal = backend_->refusal(changes, store_, after); !refusal.empty())
        throw UserError(refusal);
}

void AppController::announce(const ChangeSet& changes, const SaveOutcome& outcome) {
    // A pending save has no result yet; it comes later through the backend's onWritten callback. A
    // finished one is reported here, before the change listeners run.
    if (!outcome.pending) written(outcome);
    auto copy = listeners_;
    for (auto& [id, fn] : copy) fn(changes);
}

void AppController::written(const SaveOutcome& outcome) {
    if (outcome.pending) return;
    if (outcome.ok()) {
        // Success is announced only when it ends a run of failures. For the outcomes ok, failed,
        // failed, ok, the failure listeners are called twice and the saved-again listeners once,
        // at the last.
        if (lastSaveSucceeded_) return;
        lastSaveSucceeded_ = true;
        auto copy = savedAgainListeners_;
        for (auto& [id, fn] : copy) fn();
        return;
    }
    lastSaveSucceeded_ = false;
    SaveFailure failure{kSaveFailed, outcome.unsaved,
                        outcome.refused() ? outcome.refusal : outcome.detail};
    auto copy = failureListeners_;
    for (auto& [id, fn] : copy) fn(failure);
}

void AppController::retrySave() {
    // The empty change set adds no new edit, so the backend itself has to know what is still
    // unwritten. The result goes straight to written(), and change listeners are not called
    // because the data is the same.
    SaveOutcome outcome = backend_->save(ChangeSet{}, store_);
    written(outcome);
}

ChangeSet AppController::putRecords(std::vector<RecordPtr> records) {
    return change([&](RecordStore& working) {
        // Moves the records out of the list, which is fine because change() runs the edit exactly
        // once.
        for (RecordPtr& record : records) working.putRecord(std::move(record));
    });
}

ChangeSet AppController::insertBatch(RecordBatch&& batch) {
    return change([&](RecordStore& working) { working.insertBatch(std::move(batch)); });
}

ChangeSet AppController::replaceAll(std::unique_ptr<RecordStore> replacement) {
    ChangeSet changes;
    changes.reloaded = true;
    // Every file is written again, so tables the new store lacks are emptied on disk too.
    for (const TableDef& table : definition_.tables) changes.touch(table.key);
    changes.settings = true;
    // This change set is built by hand, as the replacement was not made by editing the live store.
    // Its table list also steers checkTexts(), which reads only the tables named there.
    for (const auto& [key, value] : replacement->counters()) changes.counterMoved(key);
    // The replacement's own record of changes is discarded: the set built above stands for all of
    // them, and a leftover would surface in the next edit.
    replacement->takeChanges();
    checkRefusal(changes, *replacement);
    // A restore is all or nothing: the old store stays unless every file was written.
    SaveOutcome outcome = backend_->save(changes, *replacement);
    if (outcome.refused()) throw UserError(outcome.refusal);
    // Refused unless the journal already holds it: then the restore reaches the disk with the
    // next save or start, and the store must agree with what will be there.
    if (!outcome.ok() && !outcome.committed)
        throw UserError(translate(storage_texts::kRestoreNotWritten, {{"detail", outcome.detail}}));
    store_ = std::move(*replacement);
    announce(changes, outcome);
    return changes;
}

std::shared_ptr<Record> AppController::newRecord(const TableDef& table,
                                                 const ValueMap& initial) const {
    auto record = makeRecord(table.fields.size() + initial.size());
    record->table = table.key;
    record->id = store_.newRecordId();
    for (const FieldDef& field : table.fields) {
        if (field.defaultValue) {
            // The word "today" is special only in a date field, where it becomes the current local
            // day; in a field of another type it is stored as that text.
            if (*field.defaultValue == "today" && field.type == FieldType::Date)
                record->values.set(field.key, Value(dateKey(clock_.localToday())));
            else
                record->values.set(field.key, Value(*field.defaultValue));
        } else if (field.type == FieldType::Choice && !field.options.empty()) {
            // A choice without a default starts on its first option. Other fields without a
            // default are left unset.
            record->values.set(field.key, Value(field.options.front()));
        }
    }
    // Set last, so the caller's values win over the defaults.
    for (const auto& [key, value] : initial) record->values.set(key, value);
    return record;
}

bool AppController::isNew(const Record& record) const {
    // Looks in the live store, not in the working copy of a running change. A record therefore
    // counts as new until the change that adds it has been swapped in.
    return store_.getRecord(record.table, record.id) == nullptr;
}

RecordPtr AppController::saveRecord(const Record& base, const ValueMap& edited) {
    const TableDef& table = definition_.tableByKey(base.table);
    // Edits go to a copy, since the base may be the very record the live store holds and must stay
    // unchanged if the save is refused.
    std::shared_ptr<Record> record = editableCopy(base);
    for (const auto& [key, value] : edited)
        if (key != "id") record->values.set(key, value);
    change([&](RecordStore& working) {
        // Numbered before the required fields are checked, so a new record with a blank required
        // number passes. The number comes from the working copy: if a later check throws, the
        // counter's step is dropped with it and the next save gets the same number.
        if (isNew(*record) && table.numberPrefix && trimView(textOf(*record, "number")).empty())
            record->values.set("number", Value(working.nextNumber(table.key, *table.numberPrefix)));
        for (const FieldDef& field : table.fields) {
            if (field.required && trimView(textOf(*record, field.key)).empty())
                throw UserError(
                    translate("{field} is required.", {{"field", translate(field.label)}}));
        }
        working.putRecord(record);
    });
    return record;
}

std::vector<std::pair<const TableDef*, RecordPtr>> AppController::referencesTo(
    const Record& record) const {
    std::vector<std::pair<const TableDef*, RecordPtr>> out;
    for (const TableDef& table : definition_.tables) {
        for (const FieldDef& field : table.fields) {
            if (field.type != FieldType::Ref || field.refTable != record.table) continue;
            // A record that points at the target through two fields is listed once for each.
            for (const RecordPtr& r : store_.recordsWhere(table.key, field.key, record.id))
                out.emplace_back(&table, r);
        }
    }
    // recordsWhere answers per field; the contract is per table in store order.
    return out;
}

void AppController::deleteRecord(const Record& record) {
    auto pairs = referencesTo(record);
    // A child table is one whose parent field refers to the deleted record's table. Its references
    // do not block the deletion; those records are removed together with the parent.
    auto isChild = [&](const TableDef& table) {
        if (!table.parentField) return false;
        const FieldDef* parent = table.fieldByKey(*table.parentField);
        return parent && parent->refTable == record.table;
    };
    std::vector<std::pair<const TableDef*, RecordPtr>> blocking;
    for (const auto& pair : pairs)
        if (!isChild(*pair.first)) blocking.push_back(pair);
    // Thrown before change() starts, so a blocked deletion touches nothing. The message names the
    // first blocking record as an example.
    if (!blocking.empty()) {
        const auto& [table, first] = blocking.front();
        throw UserError(
            translate("This record is used by {n} other records ({what} {name}). Delete or change "
                      "those first.",
                      {{"n", std::to_string(blocking.size())},
                       {"what", translateLowered(table->singularLabel)},
                       {"name", recordTitle(first.get())}}));
    }
    change([&](RecordStore& working) {
        // Grouped by table so that each table gets one removal call. Children and parent go in one
        // change, so a refused save keeps them all.
        std::map<std::string, std::vector<std::string>> children;
        for (const auto& [table, child] : pairs) children[table->key].push_back(child->id);
        for (const auto& [table, ids] : children) working.removeRecords(table, ids);
        working.removeRecord(record.table, record.id);
    });
}

void AppController::loadSampleData() {
    change([&](RecordStore& working) {
        if (definition_.sampleData) definition_.sampleData(working);
        // Every table is written, also those the sample leaves empty.
        for (const TableDef& table : definition_.tables) working.touch(table.key);
    });
}

void AppController::saveSettings(ValueMap settings) {
    change([&](RecordStore& working) { working.setSettings(std::move(settings)); });
}

void AppController::printDocument(DocumentContent content,
                                  std::function<void(const std::string& message)> failed) {
    // Every failure path shares this wrapper, which turns a reason into the message for the user.
    // The caller may pass an empty function, and failures are then silent.
    auto fail = [failed = std::move(failed)](const std::string& reason) {
        if (failed) failed(printFailureMessage(reason));
    };
    if (!documentRenderer || !printService) {
        fail("This program cannot print.");
        return;
    }
    struct Job {
        DocumentContent content;
        BusinessDetails business;
        std::string pdf;
        std::optional<std::string> error;
    };
    // Shared by both callbacks below: the background one fills in the PDF or the error, and the
    // second reads whichever is there.
    auto job = std::make_shared<Job>(Job{std::move(content), businessDetails(store_), {}, {}});
    // The job holds copies, so neither the store nor this controller is touched off the owner
    // thread.
    scheduler_.runInBackground(
        [job, render = documentRenderer] {
            // An exception must not leave the background task, so its text is carried to the
            // second callback, which reports it.
            try {
                job->pdf = render(job->content, job->business);
            } catch (const std::exception& e) {
                job->error = e.what();
            }
        },
        [job, service = printService, fail] {
            if (job->error) return fail(*job->error);
            try {
                // The print service gets the same failure callback, so a problem it reports itself
                // reaches the caller in the same form as an exception.
                service->print(printJobName(job->content), job->pdf, fail);
            } catch (const std::exception& e) {
                fail(e.what());
            }
        });
}

std::string AppController::formatFieldValue(const Record& record, std::string_view key) const {
    // The namespace is spelled out because the bare name would find this member function instead
    // of the free one; recordTitle() below needs it for the same reason.
    return medora::formatFieldValue(definition_, store_, record, key);
}

std::string AppController::recordTitle(const Record* record) const {
    return medora::recordTitle(definition_, store_, record);
}

MoneyFormat AppController::moneyFormat() const {
    return moneyFormatOf(definition_, store_);
}

}  // namespace medora
