#pragma once
// The file operations the engine needs, behind an interface: the durable form differs per
// operating system, and tests put a double in its place to fail a write on purpose.
//
//   PosixFileSystem files;
//   files.writeFileDurably(joinPath(folder, "orders.json.json"), bytes);

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace medora {

enum class ReadStatus { Ok, Missing, TooLarge, Failed };

struct ReadResult {
    ReadStatus status = ReadStatus::Failed;
    // Reserved with spare capacity so the JSON reader can parse it in place.
    std::string bytes;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Reads a whole file of at most maxBytes.
    virtual ReadResult readFile(const std::string& path, size_t maxBytes) = 0;
    // Size of the file in bytes, or nothing when it cannot be learnt.
    virtual std::optional<size_t> fileSize(const std::string& path) = 0;
    // Writes the bytes beside path, flushes them to the disk, renames them over path and
    // flushes the folder, so a reader sees the complete old file or the complete new one.
    // Throws WriteError.
    virtual void writeFileDurably(const std::string& path, std::string_view bytes) = 0;
    // Creates the folder and any missing parents. Throws WriteError.
    virtual void createFolders(const std::string& path) = 0;
};

std::string joinPath(const std::string& folder, std::string_view name);

}  // namespace medora
