#pragma once
// The per-user data folder: logical names ("orders.json") become files with the extension
// doubled (orders.json.json), each compact JSON of at most 33,554,432 bytes, written atomically.

#include <optional>
#include <string>

namespace medora {

class FileSystem;

// One data file as read: missing (or empty), its text, unreadable with the reason why, or
// refused by the system now (permissions, too many open files, an I/O error), which says
// nothing about its content.
struct DataFileRead {
    enum class State { Missing, Ok, Unreadable, Refused };
    State state = State::Missing;
    std::string text;
    // English, for an unreadable file: "it is not UTF-8 text"; the system's, for a refused one.
    std::string reason;
};

class DataFolder {
public:
    // 32 MiB: ten years of a busy laboratory's items fit, and the start-up read stays bounded.
    // Every limit derived from a table file's size (restore, the generator) is read from here.
    static constexpr size_t kMaxFileBytes = 33554432;

    // explicitFolder (the command line's --data-dir) wins over $MEDORA_DATA_DIR, which wins
    // over the platform's per-user folder. The id must pass the file-name rule.
    DataFolder(FileSystem& files, std::string appId,
               std::optional<std::string> explicitFolder = {});

    const std::string& appId() const { return appId_; }
    FileSystem& files() { return files_; }
    // Resolves the folder and creates it on first use. Throws WriteError when there is none.
    const std::string& folderPath();
    // Where the folder is or is to be, without creating it: for a sentence about a folder that
    // could not be made. Nothing when the system offers no per-user folder.
    std::optional<std::string> intendedPath() const;
    // The file's text, or nothing when missing, too large, unreadable or not UTF-8.
    std::optional<std::string> readDataFile(const std::string& name);
    // The same, telling a missing file from one that exists but cannot be read. A link or
    // anything else that is not a regular file is unreadable; opening never blocks. A leading
    // byte-order mark is skipped. `path` instead of the name's own path reads another file as
    // that name (a save's temporary, for a reader that finds a journal).
    DataFileRead readData(const std::string& name, const std::string& path = {});
    // Throws WriteError ("document too large", disk full, ...); the old file stays intact.
    void writeDataText(const std::string& name, const std::string& text);
    std::string pathOf(const std::string& name);

private:
    FileSystem& files_;
    std::string appId_;
    std::optional<std::string> explicitFolder_;
    std::optional<std::string> resolved_;
};

}  // namespace medora
