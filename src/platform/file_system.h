#pragma once
// The few file operations whose durable form differs per operating system.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace medora {

// Writes bytes to path + ".tmp", flushes it to the disk, renames it over path and flushes the
// folder, so a reader sees the complete old file or the complete new one. Throws WriteError.
void writeFileDurably(const std::string& path, std::string_view bytes);

enum class ReadStatus { Ok, Missing, TooLarge, Failed };
struct ReadResult {
    ReadStatus status = ReadStatus::Failed;
    // Reserved with spare capacity so the JSON reader can parse it in place.
    std::string bytes;
};
// Reads a whole file of at most maxBytes.
ReadResult readFileLimited(const std::string& path, size_t maxBytes);

// Size of the file in bytes, or nothing when it cannot be learnt.
std::optional<size_t> fileSize(const std::string& path);

// Creates the folder and any missing parents. Throws WriteError.
void createFolders(const std::string& path);

// The per-user data root for an application id: $XDG_DATA_HOME or ~/.local/share, then
// "medora", then the id (Linux); %APPDATA%\Medora\<id> (Windows). Nothing when unknown.
std::optional<std::string> userDataFolder(const std::string& appId);

std::optional<std::string> environmentVariable(const char* name);

std::string joinPath(const std::string& folder, std::string_view name);

}  // namespace medora
