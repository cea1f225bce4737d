/*
 * Turns a whole store into one JSON text and back. buildBackupJson writes the settings, the
 * counters and the tables the definition lists, in that order; readBackup tests size, encoding,
 * syntax, format tag, counters and rows in turn and throws UserError at the first failure. It
 * fills a store of its own and hands it over at the end, so a rejected file leaves the caller's
 * present data as it was.
 */
#include "store/backup_format.h"

#include <unordered_set>

#include "base/errors.h"
#include "base/json.h"
#include "l10n/translate.h"
#include "store/data_folder.h"
#include "store/record_codec.h"
#include "store/record_store.h"
#include "store/storage_texts.h"

namespace medora {

std::string backupFormatTag(const AppDefinition& def) {
    return "tessory-" + def.id + "-backup";
}

size_t maxBackupBytes(const AppDefinition& def) {
    constexpr size_t kMiB = 1048576;
    // With three tables this gives (3 + 2) * 32 MiB + 1 MiB = 161 MiB. Both terms are whole MiB,
    // so the division in backupTooLargeMessage loses nothing and the message shows 161.
    return (def.tables.size() + 2) * DataFolder::kMaxFileBytes + kMiB;
}

std::string backupTooLargeMessage(const AppDefinition& def) {
    return translate(storage_texts::kBackupTooLarge,
                     {{"n", std::to_string(maxBackupBytes(def) / 1048576)}});
}

std::string buildBackupJson(const AppDefinition& def, const RecordStore& store) {
    std::string out = "{\"format\":";
    writeJson(Value(backupFormatTag(def)), out);
    out += ",\"version\":1,\"settings\":";
    writeJson(Value(store.settings()), out);
    out += ",\"counters\":";
    writeJson(Value(store.counters()), out);
    out += ",\"tables\":{";
    bool first = true;
    // A table without records still gets its key, because readBackup refuses a file that lacks any
    // table of the definition.
    for (const TableDef& table : def.tables) {
        if (!first) out += ',';
        first = false;
        writeJson(Value(table.key), out);
        out += ':';
        encodeTable(store.recordsOf(table.key), out);
    }
    out += "}}";
    return out;
}

std::unique_ptr<RecordStore> readBackup(const AppDefinition& def, const Clock& clock,
                                        std::string_view bytes) {
    if (bytes.size() > maxBackupBytes(def)) throw UserError(backupTooLargeMessage(def));
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (!isValidUtf8(bytes)) throw UserError(translate("The file is not UTF-8 text."));
    std::optional<Value> parsed = readJson(bytes);
    if (!parsed) throw UserError(translate("The file is not valid JSON."));
    // A root that is not an object leaves format null and ends in the same message as a wrong tag.
    // Past this check the root is known to be a map.
    const Value* format = parsed->isMap() ? parsed->asMap().find("format") : nullptr;
    if (!format || !format->isText() || format->asText() != backupFormatTag(def))
        throw UserError(translate("This is not a {name} backup file.", {{"name", def.name}}));
    const ValueMap& root = parsed->asMap();
    auto store = std::make_unique<RecordStore>(clock);
    if (const Value* settings = root.find("settings"); settings && settings->isMap())
        store->setSettings(settings->asMap());
    // Settings and counters may be absent, unlike tables. The values are checked before
    // decodeCounters, so one bad counter rejects the file.
    if (const Value* counters = root.find("counters"); counters && counters->isMap()) {
        for (const auto& [name, value] : counters->asMap())
            if (!value.isNumber())
                throw UserError(translate("The backup file holds a counter that is not a number."));
        decodeCounters(counters->asMap(), *store);
    }
    // A backup replaces everything, so it is checked whole before any of it is taken: a table
    // missing or an entry dropped would cost records the user believes restored.
    const Value* tables = root.find("tables");
    for (const TableDef& table : def.tables) {
        const Value* rows = tables && tables->isMap() ? tables->asMap().find(table.key) : nullptr;
        if (!rows || !rows->isList())
            throw UserError(translate(storage_texts::kBackupTableMissing, {{"table", table.key}}));
        // Ids are compared as text, so the integer 7 and the text "7" in one table count as the
        // same id. The set is new for each table: two tables may use the same id.
        std::unordered_set<std::string> ids;
        ids.reserve(rows->asList().size());
        for (const Value& row : rows->asList()) {
            const Value* id = row.isMap() ? row.asMap().find("id") : nullptr;
            if (!id || !(id->isText() || id->isInt()) || id->toText().empty())
                throw UserError(
                    translate(storage_texts::kBackupRecordWithoutId, {{"table", table.key}}));
            if (!ids.insert(id->toText()).second)
                throw UserError(translate(storage_texts::kBackupIdTwice,
                                          {{"id", id->toText()}, {"table", table.key}}));
        }
    }
    // The loop above has shown each table to be present and a list, so neither tables nor find can
    // be null here. Merging the two loops would start inserting before later tables are checked.
    for (const TableDef& table : def.tables)
        store->insertBatch(decodeTable(table.key, tables->asMap().find(table.key)->asList()),
                           false);
    store->repairCounters(def);
    store->takeChanges();
    return store;
}

}  // namespace medora
