#include "store/json_folder_backend.h"

#include <algorithm>

#include "base/json.h"
#include "store/record_codec.h"
#include "store/record_store.h"

namespace medora {

namespace {
const std::string kSettings = "settings";
const std::string kCounters = "counters";

void addOnce(std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}
}  // namespace

JsonFolderBackend::JsonFolderBackend(FileSystem& files, std::string appId,
                                     std::optional<std::string> explicitFolder)
    : folder_(files, std::move(appId), std::move(explicitFolder)) {}

void JsonFolderBackend::load(RecordStore& into, const std::vector<std::string>& tables) {
    auto readObject = [&](const std::string& name) -> std::optional<Value> {
        std::optional<std::string> text = folder_.readDataFile(name);
        if (!text || text->empty()) return std::nullopt;
        std::optional<Value> value = readJson(*text);
        if (!value || !value->isMap()) return std::nullopt;
        return value;
    };
    if (auto settings = readObject("settings.json")) into.setSettings(std::move(settings->asMap()));
    if (auto counters = readObject("counters.json")) decodeCounters(counters->asMap(), into);
    for (const std::string& table : tables) {
        std::optional<std::string> text = folder_.readDataFile(table + ".json");
        if (!text || text->empty()) continue;
        if (std::optional<RecordBatch> batch = decodeTable(table, *text))
            into.insertBatch(std::move(*batch), false);
    }
}

void JsonFolderBackend::write(const std::string& name, const RecordStore& snapshot) {
    if (name == kSettings)
        folder_.writeDataText("settings.json", writeJson(Value(snapshot.settings())));
    else if (name == kCounters)
        folder_.writeDataText("counters.json", writeJson(Value(snapshot.counters())));
    else
        folder_.writeDataText(name + ".json", encodeTable(snapshot.recordsOf(name)));
}

SaveOutcome JsonFolderBackend::save(const ChangeSet& changes, const RecordStore& snapshot) {
    std::vector<std::string> names;
    names.swap(pending_);
    for (const TableChanges& table : changes.tables) addOnce(names, table.table);
    if (changes.settings) addOnce(names, kSettings);
    if (!changes.counters.empty()) addOnce(names, kCounters);
    SaveOutcome outcome;
    for (const std::string& name : names) {
        try {
            write(name, snapshot);
        } catch (const std::exception& e) {
            // Keep going: one file refused (too large, say) must not hold back the others.
            outcome.unsaved.push_back(name);
            if (outcome.detail.empty()) outcome.detail = e.what();
        }
    }
    pending_ = outcome.unsaved;
    return outcome;
}

}  // namespace medora
