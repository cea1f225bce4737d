/*
 * Turns a whole RecordStore into one JSON text and back. Saving runs from the app's store through
 * buildBackupJson to the save dialog. Restoring passes the chosen bytes to readBackup, which
 * checks them and fills a separate store, then hands that store to the app and saves what is
 * marked dirty. Both directions take their list of tables from the AppDefinition, not from the
 * store or the file.
 */
#include "storage/backup.h"

#include "core/app_controller.h"
#include "core/errors.h"
#include "core/formatting.h"
#include "core/json.h"
#include "l10n/translate.h"
#include "platform/clock.h"
#include "platform/file_dialogs.h"
#include "storage/record_store.h"

namespace medora {

std::string backupFormatTag(const AppDefinition& def) { return "tessory-" + def.id + "-backup"; }

std::string buildBackupJson(const AppDefinition& def, const RecordStore& store) {
    ValueMap tables;
    // A table the definition lists but the store has no records for is still written, as an empty
    // list.
    for (const TableDef& table : def.tables) {
        ValueList rows;
        for (const RecordPtr& record : store.recordsOf(table.key)) rows.push_back(recordToJson(*record));
        tables.appendUnchecked(table.key, Value(std::move(rows)));
    }
    ValueMap root;
    root.appendUnchecked("format", Value(backupFormatTag(def)));
    root.appendUnchecked("version", Value(1));
    root.appendUnchecked("settings", Value(store.settings()));
    root.appendUnchecked("counters", Value(store.counters()));
    root.appendUnchecked("tables", Value(std::move(tables)));
    return writeJson(Value(std::move(root)));
}

std::string backupFileName(const AppDefinition& def, const Date& today) {
    return def.id + "-backup-" + dateKey(today) + ".json";
}

std::unique_ptr<RecordStore> readBackup(const AppDefinition& def, const Clock& clock,
                                        std::string_view bytes) {
    // The size test comes first so that an oversized text is never scanned or parsed; exactly
    // 15728640 bytes still passes.
    if (bytes.size() > kMaxBackupBytes) throw UserError(translate("The file is larger than 15 MB."));
    if (!isValidUtf8(bytes)) throw UserError(translate("The file is not UTF-8 text."));
    std::optional<Value> parsed = readJson(bytes);
    if (!parsed) throw UserError(translate("The file is not valid JSON."));
    // A top level that is not an object leaves format null, so it gets the same refusal as a
    // missing or different tag.
    const Value* format = parsed->isMap() ? parsed->asMap().find("format") : nullptr;
    if (!format || !format->isText() || format->asText() != backupFormatTag(def))
        throw UserError(translate("This is not a {name} backup file.", {{"name", def.name}}));
    const ValueMap& root = parsed->asMap();
    auto store = std::make_unique<RecordStore>(clock);
    // A section that is missing or of the wrong type is skipped, which leaves that part of the new
    // store empty.
    if (const Value* settings = root.find("settings"); settings && settings->isMap())
        store->loadSettings(settings->asMap());
    if (const Value* counters = root.find("counters"); counters && counters->isMap()) {
        // The counters are checked before loadCounters runs, so a single non-number refuses the
        // whole file.
        for (const auto& [name, value] : counters->asMap())
            if (!value.isNumber())
                throw UserError(translate("The backup file holds a counter that is not a number."));
        loadCounters(*store, *counters);
    }
    if (const Value* tables = root.find("tables"); tables && tables->isMap()) {
        for (const TableDef& table : def.tables) {
            const Value* rows = tables->asMap().find(table.key);
            if (rows && rows->isList()) loadTableArray(*store, table.key, *rows);
        }
    }
    // Tables absent from the file are marked too; otherwise the save after a restore would pass
    // over them and their earlier data could stay on disk.
    for (const TableDef& table : def.tables) store->markDirty(table.key);
    store->markDirty("_settings");
    store->markDirty("_counters");
    return store;
}

bool saveBackup(AppController& app, FileDialogs& dialogs) {
    std::string bytes = buildBackupJson(app.definition(), app.store());
    return dialogs.saveFile(backupFileName(app.definition(), app.clock().localToday()), bytes)
        .has_value();
}

void restoreBackupBytes(AppController& app, std::string_view bytes) {
    // readBackup runs before replaceStore is entered, so when it throws, the app keeps its present
    // store.
    app.replaceStore(readBackup(app.definition(), app.clock(), bytes));
    app.saveDirty();
}

bool restoreBackup(AppController& app, FileDialogs& dialogs) {
    std::optional<ChosenFile> file = dialogs.openFile({"json"});
    if (!file) return false;
    // The dialog may not know the size; readBackup then applies the same limit to the bytes
    // actually read.
    if (file->size && *file->size > kMaxBackupBytes)
        throw UserError(translate("The file is larger than 15 MB."));
    std::string bytes = file->read();
    restoreBackupBytes(app, bytes);
    return true;
}

}  // namespace medora
