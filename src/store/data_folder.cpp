#include "store/data_folder.h"

#include "base/errors.h"
#include "base/json.h"
#include "model/definition.h"
#include "platform/environment.h"
#include "platform/file_system.h"

namespace medora {

DataFolder::DataFolder(FileSystem& files, std::string appId,
                       std::optional<std::string> explicitFolder)
    : files_(files), appId_(checkFileName(appId)), explicitFolder_(std::move(explicitFolder)) {}

const std::string& DataFolder::folderPath() {
    if (resolved_) return *resolved_;
    std::optional<std::string> folder = explicitFolder_;
    if (!folder) folder = environmentVariable("MEDORA_DATA_DIR");
    if (!folder) folder = userDataFolder(appId_);
    if (!folder) throw WriteError("This system has no per-user data folder.");
    files_.createFolders(*folder);
    resolved_ = std::move(folder);
    return *resolved_;
}

std::string DataFolder::pathOf(const std::string& name) {
    return joinPath(folderPath(), checkFileName(name) + ".json");
}

std::optional<std::string> DataFolder::readDataFile(const std::string& name) {
    try {
        ReadResult r = files_.readFile(pathOf(name), kMaxFileBytes);
        if (r.status != ReadStatus::Ok || !isValidUtf8(r.bytes)) return std::nullopt;
        return std::move(r.bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void DataFolder::writeDataText(const std::string& name, const std::string& text) {
    if (text.size() > kMaxFileBytes) throw WriteError("document too large");
    files_.writeFileDurably(pathOf(name), text);
}

}  // namespace medora
