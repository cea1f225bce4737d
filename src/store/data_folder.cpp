/*
 * Maps logical names to files in one folder and reads or writes each as a whole. The folder is
 * settled on the first call that needs a path and kept in resolved_, so even a first read creates
 * it. readData reports a bad file through its state, while an unusable name or folder throws.
 */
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

// Until folderPath has succeeded, each call works the choice out again, environment included;
// afterwards the answer is fixed.
std::optional<std::string> DataFolder::intendedPath() const {
    if (resolved_) return resolved_;
    std::optional<std::string> folder = explicitFolder_;
    if (!folder) folder = environmentVariable("MEDORA_DATA_DIR");
    if (!folder) folder = userDataFolder(appId_);
    return folder;
}

const std::string& DataFolder::folderPath() {
    if (resolved_) return *resolved_;
    std::optional<std::string> folder = intendedPath();
    if (!folder) throw WriteError("This system has no per-user data folder.");
    files_.createFolders(*folder);
    // Set only once createFolders has returned: if that throws, the next call tries again.
    resolved_ = std::move(folder);
    return *resolved_;
}

std::string DataFolder::pathOf(const std::string& name) {
    return joinPath(folderPath(), checkFileName(name) + ".json");
}

// The catch also covers what pathOf throws, so a folder that cannot be made reads as nothing here.
std::optional<std::string> DataFolder::readDataFile(const std::string& name) {
    try {
        DataFileRead r = readData(name);
        if (r.state != DataFileRead::State::Ok) return std::nullopt;
        return std::move(r.text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

DataFileRead DataFolder::readData(const std::string& name, const std::string& at) {
    const std::string path = at.empty() ? pathOf(name) : at;
    DataFileRead out;
    auto unreadable = [&](const char* reason) {
        out.state = DataFileRead::State::Unreadable;
        out.reason = reason;
        return out;
    };
    EntryKind kind = files_.entryKind(path);
    if (kind == EntryKind::Missing) return out;
    if (kind != EntryKind::Regular) return unreadable("it is not a regular file");
    ReadResult r = files_.readFile(path, kMaxFileBytes, false);
    switch (r.status) {
        // The file can vanish between the entryKind check and the read, which still counts as
        // missing.
        case ReadStatus::Missing:
            return out;
        case ReadStatus::TooLarge:
            return unreadable("it is larger than 33,554,432 bytes");
        case ReadStatus::NotRegular:
            return unreadable("it is not a regular file");
        case ReadStatus::Failed:
            out.state = DataFileRead::State::Refused;
            out.reason = r.error.empty() ? "the system refused to read it" : r.error;
            return out;
        case ReadStatus::Ok:
            break;
    }
    // Editors on Windows put one there; the backup reader skips it too.
    if (r.bytes.starts_with("\xEF\xBB\xBF")) r.bytes.erase(0, 3);
    if (!isValidUtf8(r.bytes)) return unreadable("it is not UTF-8 text");
    out.state = DataFileRead::State::Ok;
    out.text = std::move(r.bytes);
    return out;
}

void DataFolder::writeDataText(const std::string& name, const std::string& text) {
    // The same limit as in readData, so a text that was written is not too large to read back:
    // 33,554,432 bytes pass, one more throws. Checked before pathOf, so a refused text does not
    // even create the folder.
    if (text.size() > kMaxFileBytes) throw WriteError("document too large");
    files_.writeFileDurably(pathOf(name), text);
}

}  // namespace medora
