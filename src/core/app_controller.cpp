/*
 * Keeps the records, counters and settings in memory in step with the JSON files of the data
 * folder. loadAll reads the files into a fresh store and swaps it in; from then on an edit changes
 * the store, which notes the names touched, and saveDirty writes those names, schedules a sync and
 * calls the listeners. Records are made by newRecord but enter the store in saveRecord, which adds
 * the number and checks the required fields. deleteRecord first asks referencesTo what still
 * points to the record.
 */
#include "core/app_controller.h"

#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "core/formatting.h"
#include "core/json.h"
#include "l10n/translate.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/memory.h"
#include "platform/scheduler.h"

namespace medora {

namespace {
const char* const kSaveFailed = translatable(
    "Could not save your changes to disk. They are kept until you close Medora.");
}

// The folder takes its id from definition_, not from the parameter, which has been moved from by
// then. This depends on definition_ being declared before dataFolder_ in the class. The store
// starts empty until loadAll replaces it.
AppController::AppController(AppDefinition definition, const Clock& clock, Scheduler& scheduler,
                             std::optional<std::string> dataFolder)
    : definition_(std::move(definition)),
      clock_(clock),
      scheduler_(scheduler),
      dataFolder_(definition_.id, std::move(dataFolder)),
      store_(std::make_unique<RecordStore>(clock)) {}

// Ids start at 1 and share one counter with the save-failure listeners, so an id stands for one
// listener across both lists.
AppController::ListenerId AppController::addListener(std::function<void()> listener) {
    listeners_.emplace_back(++nextListener_, std::move(listener));
    return nextListener_;
}

AppController::ListenerId AppController::addSaveFailureListener(
    std::function<void(const SaveFailure&)> listener) {
    failureListeners_.emplace_back(++nextListener_, std::move(listener));
    return nextListener_;
}

// Both lists are searched because the id does not tell its kind; an unknown id changes nothing.
void AppController::removeListener(ListenerId id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
    std::erase_if(failureListeners_, [id](const auto& l) { return l.first == id; });
}

void AppController::notifyListeners() {
    // A listener may remove itself while being called.
    auto copy = listeners_;
    // A listener removed during this round is still called in it, and one added now waits for the
    // next round.
    for (auto& [id, fn] : copy) fn();
}

// A missing file and an empty one both give nullopt, without a call to the parser.
std::optional<Value> AppController::readJsonFile(const std::string& name) {
    std::optional<std::string> text = dataFolder_.readDataFile(name);
    if (!text || text->empty()) return std::nullopt;
    return readJson(*text);
}

// The value must be a map. Entries that are not numbers, or not finite, are skipped; a fraction is
// cut toward zero, so 12.9 loads as 12.
void loadCounters(RecordStore& store, const Value& object) {
    for (const auto& [name, v] : object.asMap()) {
        if (!v.isNumber()) continue;
        double n = v.asNumber();
        if (!std::isfinite(n)) continue;
        store.setCounter(name, v.isInt() ? v.asInt() : static_cast<int64_t>(std::trunc(n)));
    }
}

void loadTableObject(RecordStore& store, const std::string& table, ValueMap&& object) {
    const Value* id = object.find("id");
    if (!id || id->isNull()) return;
    auto record = std::make_shared<Record>();
    record->table = table;
    // The id is turned into text before the erase, which would leave the pointer from find
    // dangling.
    record->id = id->toText();
    object.erase("id");
    record->values = std::move(object);
    store.loadRecord(std::move(record));
}

void loadTableArray(RecordStore& store, const std::string& table, const Value& array) {
    for (const Value& element : array.asList())
        if (element.isMap()) loadTableObject(store, table, ValueMap(element.asMap()));
}

void AppController::loadAll() {
    size_t fileBytes = 0;
    for (const TableDef& table : definition_.tables)
        if (auto size = fileSize(dataFolder_.pathOf(table.key + ".json"))) fileBytes += *size;
    // In memory a store takes roughly three times its compact JSON.
    prepareHeapForBulkLoad(fileBytes * 3);
    // Everything is read into a separate store, so an exception on the way leaves the current one
    // in place.
    auto fresh = std::make_unique<RecordStore>(clock_);
    if (auto settings = readJsonFile("settings.json"); settings && settings->isMap())
        fresh->loadSettings(std::move(settings->asMap()));
    if (auto counters = readJsonFile("counters.json"); counters && counters->isMap())
        loadCounters(*fresh, *counters);
    for (const TableDef& table : definition_.tables) {
        std::optional<std::string> text = dataFolder_.readDataFile(table.key + ".json");
        if (!text || text->empty()) continue;
        // Straight from the parser into records: the largest files never exist as a tree.
        RecordPtr record;
        std::vector<RecordPtr> records;
        std::vector<uint32_t> idTags;
        readJsonRecordArray(
            *text, "id",
            [&](size_t count) {
                records.reserve(count);
                idTags.reserve(count);
            },
            [&](size_t members) -> ValueMap& {
                // Every member but the id becomes a value.
                record = makeRecord(members > 0 ? members - 1 : 0);
                // The parser fills the members straight into the record just made, which the id
                // callback below then completes.
                return record->values;
            },
            [&](Value&& id) {
                // A record whose id is null is not kept; the next element replaces it.
                if (id.isNull()) return;
                record->table = table.key;
                record->id = id.toText();
                // The tag is taken while record still holds the object, and both lists grow
                // together, so idTags[i] belongs to records[i].
                idTags.push_back(RecordStore::idTag(record->id));
                records.push_back(std::move(record));
            });
        fresh->putRecords(table.key, std::move(records), idTags);
    }
    // What was just read matches the disk, so no name may start out dirty, or the next save would
    // write it again.
    fresh->clearDirty();
    // The old store is destroyed here, so references obtained earlier from store() are no longer
    // valid.
    store_ = std::move(fresh);
    // The language comes after the swap, so the hook finds the new settings, and before the
    // listeners, so they already see the right language.
    if (restoreLanguage) restoreLanguage();
    loaded_ = true;
    notifyListeners();
}

// A value stored under "id" is left out, so the object carries the key once, taken from the record
// itself.
Value recordToJson(const Record& record) {
    ValueMap object;
    object.reserve(record.values.size() + 1);
    object.appendUnchecked("id", Value(record.id));
    for (const auto& [key, value] : record.values)
        if (key != "id") object.appendUnchecked(key, value);
    return Value(std::move(object));
}

// "_counters" and "_settings" are reserved names; any other name is taken as a table key. A table
// with one record a1 whose name is Ann becomes [{"id":"a1","name":"Ann"}], and an empty table
// becomes [].
void AppController::writeName(const std::string& name) {
    if (name == "_counters") {
        dataFolder_.writeDataFile("counters.json", Value(store_->counters()));
    } else if (name == "_settings") {
        dataFolder_.writeDataFile("settings.json", Value(store_->settings()));
    } else {
        // Encode straight from the records, without building a Value tree of the whole table.
        std::string text = "[";
        bool first = true;
        for (const RecordPtr& record : store_->recordsOf(name)) {
            if (!first) text += ',';
            first = false;
            text += "{\"id\":";
            writeJson(Value(record->id), text);
            for (const auto& [key, value] : record->values) {
                if (key == "id") continue;
                text += ',';
                writeJson(Value(key), text);
                text += ':';
                writeJson(value, text);
            }
            text += '}';
        }
        text += ']';
        dataFolder_.writeDataText(name + ".json", text);
    }
}

// Takes the list of dirty names from the store and writes them one by one. Names that fail are
// marked dirty again after the loop.
bool AppController::saveDirty() {
    std::vector<std::string> names = store_->takeDirty();
    SaveFailure failure;
    for (const std::string& name : names) {
        try {
            writeName(name);
        } catch (const std::exception& e) {
            // Keep going: one file refused (too large, say) must not hold back the others.
            failure.names.push_back(name);
            if (failure.detail.empty()) failure.detail = e.what();
        }
    }
    for (const std::string& name : failure.names) store_->markDirty(name);
    // Changes that arrive from sync must not start another sync, hence applyingRemote. A failed
    // write does not hold the timer back.
    if (!names.empty() && !applyingRemote && syncIsOn && syncIsOn()) schedulePendingSync();
    if (!failure.names.empty()) {
        failure.message = kSaveFailed;
        // Copied for the same reason as in notifyListeners. These listeners hear of the failure
        // before the general ones are called.
        auto copy = failureListeners_;
        for (auto& [id, fn] : copy) fn(failure);
    }
    // Runs even when nothing was dirty or a write failed, since the records in memory may have
    // changed.
    notifyListeners();
    return failure.names.empty();
}

// Each save restarts the wait, so a burst ends in one sync: saves at 0, 3 and 6 seconds lead to a
// run at 14.
void AppController::schedulePendingSync() {
    if (pendingSyncTimer_) scheduler_.cancelTimer(*pendingSyncTimer_);
    pendingSyncTimer_ = scheduler_.startTimer(kPendingSyncDelay, false, [this] {
        // Cleared first, so a save made during the sync does not try to cancel a timer that has
        // already fired.
        pendingSyncTimer_.reset();
        if (runSyncNow) runSyncNow();
    });
}

// Swaps the store and nothing more: saving and notifying are left to the caller, and references
// into the old store end here.
void AppController::replaceStore(std::unique_ptr<RecordStore> store) { store_ = std::move(store); }

// The record gets its id now but is not in the store until saveRecord puts it there.
RecordPtr AppController::newRecord(const TableDef& table, const ValueMap& initial) {
    auto record = std::make_shared<Record>();
    record->table = table.key;
    record->id = store_->newRecordId();
    for (const FieldDef& field : table.fields) {
        // A default value goes before the first option of a choice. The word today becomes the
        // current date in a Date field only; elsewhere it stays as text.
        if (field.defaultValue) {
            if (*field.defaultValue == "today" && field.type == FieldType::Date)
                record->values.set(field.key, Value(dateKey(clock_.localToday())));
            else
                record->values.set(field.key, Value(*field.defaultValue));
        } else if (field.type == FieldType::Choice && !field.options.empty()) {
            record->values.set(field.key, Value(field.options.front()));
        }
    }
    // Applied last, so the caller's values replace the defaults.
    for (const auto& [key, value] : initial) record->values.set(key, value);
    return record;
}

// Decided by looking the id up in the store, so a record counts as new until its first save.
bool AppController::isNew(const Record& record) const {
    return store_->getRecord(record.table, record.id) == nullptr;
}

RecordPtr AppController::saveRecord(RecordPtr record, const ValueMap& edited) {
    const TableDef& table = definition_.tableByKey(record->table);
    for (const auto& [key, value] : edited)
        if (key != "id") record->values.set(key, value);
    // A number is drawn only for a new record whose number is blank, so one typed in is kept. This
    // comes before the required check, which a blank number field would otherwise fail.
    if (isNew(*record) && table.numberPrefix && trimView(textOf(*record, "number")).empty())
        record->values.set("number", Value(store_->nextNumber(table.key, *table.numberPrefix)));
    for (const FieldDef& field : table.fields) {
        // Spaces alone count as empty.
        if (field.required && trimView(textOf(*record, field.key)).empty())
            throw UserError(translate("{field} is required.", {{"field", translate(field.label)}}));
    }
    store_->putRecord(record);
    saveDirty();
    return record;
}

// Walks the tables in definition order and, within each, the Ref fields that aim at the record's
// table. The table pointers lead into definition_ and live as long as the controller.
std::vector<std::pair<const TableDef*, RecordPtr>> AppController::referencesTo(const Record& record) const {
    std::vector<std::pair<const TableDef*, RecordPtr>> out;
    for (const TableDef& table : definition_.tables) {
        for (const FieldDef& field : table.fields) {
            if (field.type != FieldType::Ref || field.refTable != record.table) continue;
            for (const RecordPtr& r : store_->recordsWhere(table.key, field.key, record.id))
                out.emplace_back(&table, r);
        }
    }
    // recordsWhere answers per field; the contract is per table in store order.
    return out;
}

void AppController::deleteRecord(const Record& record) {
    auto pairs = referencesTo(record);
    // A child table is one whose parentField refers to the table of the record being deleted; its
    // rows go with the parent instead of blocking the delete.
    auto isChild = [&](const TableDef& table) {
        if (!table.parentField) return false;
        const FieldDef* parent = table.fieldByKey(*table.parentField);
        return parent && parent->refTable == record.table;
    };
    std::vector<std::pair<const TableDef*, RecordPtr>> blocking;
    for (const auto& pair : pairs)
        if (!isChild(*pair.first)) blocking.push_back(pair);
    // Tested before the first removal, so a refused delete changes nothing. With 3 blocking
    // entries the message gives 3 and names the first.
    if (!blocking.empty()) {
        const auto& [table, first] = blocking.front();
        throw UserError(translate(
            "This record is used by {n} other records ({what} {name}). Delete or change those first.",
            {{"n", std::to_string(blocking.size())},
             {"what", translateLowered(table->singularLabel)},
             {"name", recordTitle(first.get())}}));
    }
    // Only children are left in pairs at this point. They go before the record itself, and one
    // saveDirty then covers them all.
    for (const auto& [table, child] : pairs) store_->removeRecord(table->key, child->id);
    store_->removeRecord(record.table, record.id);
    saveDirty();
}

void AppController::loadSampleData() {
    if (definition_.sampleData) definition_.sampleData(*store_);
    // All tables are marked, so those that got no sample rows are written too.
    for (const TableDef& table : definition_.tables) store_->markDirty(table.key);
    saveDirty();
}

void AppController::saveSettings(ValueMap settings) {
    store_->setSettings(std::move(settings));
    saveDirty();
}

std::string AppController::formatFieldValue(const Record& record, std::string_view key) const {
    // The qualifier is needed: inside the class the plain name would find this method instead of
    // the free function.
    return medora::formatFieldValue(definition_, *store_, record, key);
}

std::string AppController::recordTitle(const Record* record) const {
    return medora::recordTitle(definition_, *store_, record);
}

MoneyFormat AppController::moneyFormat() const { return moneyFormatOf(definition_, *store_); }

}  // namespace medora
