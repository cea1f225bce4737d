/*
 * Maps short names to JSON files in one data folder and reads and writes them as text. The folder
 * is settled on first use and remembered, and each path is built through pathOf, which checks the
 * name. Reading reports failure as an empty result, while writing throws.
 */
#include "storage/data_folder.h"

#include "core/definition.h"
#include "core/errors.h"
#include "core/json.h"
#include "platform/file_system.h"

namespace medora {

DataFolder::DataFolder(std::string appId, std::optional<std::string> explicitFolder)
    : appId_(checkFileName(appId)), explicitFolder_(std::move(explicitFolder)) {}

const std::string& DataFolder::folderPath() {
    if (resolved_) return *resolved_;
    // The explicit folder wins, then MEDORA_DATA_DIR, then the per-user folder.
    std::optional<std::string> folder = explicitFolder_;
    if (!folder) folder = environmentVariable("MEDORA_DATA_DIR");
    if (!folder) folder = userDataFolder(appId_);
    if (!folder) throw WriteError("This system has no per-user data folder.");
    createFolders(*folder);
    // Set only after createFolders succeeded, so a failed attempt is tried again on the next call.
    resolved_ = std::move(folder);
    return *resolved_;
}

std::string DataFolder::pathOf(const std::string& name) {
    return joinPath(folderPath(), checkFileName(name) + ".json");
}

std::optional<std::string> DataFolder::readDataFile(const std::string& name) {
    try {
        ReadResult r = readFileLimited(pathOf(name), kMaxFileBytes);
        // Callers cannot tell a missing file from an unreadable or non-UTF-8 one.
        if (r.status != ReadStatus::Ok || !isValidUtf8(r.bytes)) return std::nullopt;
        return std::move(r.bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void DataFolder::writeDataText(const std::string& name, const std::string& text) {
    // The same limit as in readDataFile, so no text is written that would be too large to read
    // back.
    if (text.size() > kMaxFileBytes) throw WriteError("document too large");
    writeFileDurably(pathOf(name), text);
}

void DataFolder::writeDataFile(const std::string& name, const Value& value) {
    writeDataText(name, writeJson(value));
}

}  // namespace medora
