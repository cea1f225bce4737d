#pragma once
// The file operations the engine needs, behind an interface: the durable form differs per
// operating system, and tests put a double in its place to fail a write on purpose.
//
//   PosixFileSystem files;
//   std::string tmp = files.writeTemporary(joinPath(folder, "orders.json.json"), bytes);
//   files.renameFile(tmp, joinPath(folder, "orders.json.json"));
//   files.syncFolder(folder);

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace medora {

// Failed: the system refused to open or read the file now (permissions, too many open files,
// an I/O error); the file itself may be sound.
enum class ReadStatus { Ok, Missing, TooLarge, NotRegular, Failed };

struct ReadResult {
    ReadStatus status = ReadStatus::Failed;
    // Reserved with spare capacity so the JSON reader can parse it in place.
    std::string bytes;
    // For Failed: the system's reason ("Permission denied"), when it gave one.
    std::string error = {};
};

// What stands at a path, without following a link there.
enum class EntryKind { Missing, Regular, Folder, Link, Other };

// An advisory lock on a file, held until destroyed.
class FileLock {
public:
    virtual ~FileLock() = default;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Reads a whole file of at most maxBytes. Never blocks on a FIFO or device: anything but a
    // regular file is NotRegular. With followLinks false a link at path is NotRegular too.
    virtual ReadResult readFile(const std::string& path, size_t maxBytes,
                                bool followLinks = true) = 0;
    // Size of the file in bytes, or nothing when it cannot be learnt.
    virtual std::optional<size_t> fileSize(const std::string& path) = 0;
    virtual EntryKind entryKind(const std::string& path) = 0;
    // A text that changes whenever the file at path is replaced or rewritten (its identity,
    // size and modification time), empty when missing or unknown. Readers compare it before
    // and after reading several files to know that no save ran in between.
    virtual std::string fileStamp(const std::string&) { return {}; }
    // Writes the bytes beside path, flushes them to the disk, renames them over path and
    // flushes the folder, so a reader sees the complete old file or the complete new one.
    // Throws WriteError.
    virtual void writeFileDurably(const std::string& path, std::string_view bytes) = 0;
    // Creates a new file beside path under a name no other file has (path + ".tmp-" + a
    // unique part), never following a link, writes the bytes and flushes them to the disk.
    // Returns its path. Throws WriteError, leaving no file behind.
    virtual std::string writeTemporary(const std::string& path, std::string_view bytes) = 0;
    // Replaces `to` with `from` in one step. Throws WriteError.
    virtual void renameFile(const std::string& from, const std::string& to) = 0;
    // Flushes the folder's entries (renames, removals) to the disk. Throws WriteError.
    virtual void syncFolder(const std::string& folder) = 0;
    // Removes a file; a missing one is no error. Throws WriteError.
    virtual void removeFile(const std::string& path) = 0;
    // The names in the folder, without "." and "..".
    virtual std::vector<std::string> listFolder(const std::string& folder) = 0;
    // Creates the folder and any missing parents. Throws WriteError.
    virtual void createFolders(const std::string& path) = 0;
    // Takes an exclusive advisory lock on the file (created when missing, never through a
    // link) without waiting, and writes `holder` into it for whoever is refused next. Nothing
    // when another process holds it. Throws WriteError when the file cannot be opened. The
    // lock holds the file's folder, not only its name: removing or replacing the file while
    // it is held lets no second holder in.
    virtual std::unique_ptr<FileLock> tryLockFile(const std::string& path,
                                                  std::string_view holder) = 0;
};

std::string joinPath(const std::string& folder, std::string_view name);
// The folder part of a path ("." when there is none).
std::string parentFolder(const std::string& path);
// The last part of a path.
std::string fileNameOf(const std::string& path);

}  // namespace medora
