/*
 * Gives code that holds a FileSystem a Windows implementation to call, covering reads, durable
 * writes, renames, folder listing and locks. The class declares no data members, so it adds no
 * state of its own that one call could leave for the next.
 */
#pragma once
// FileSystem on Win32 calls (see windows_file_system.cpp). Built for Windows only.

#include "platform/file_system.h"

namespace medora {

class WindowsFileSystem : public FileSystem {
public:
    // Default arguments come from the static type at the call, so a call through a FileSystem
    // reference does not use the default written here.
    ReadResult readFile(const std::string& path, size_t maxBytes, bool followLinks = true) override;
    std::optional<size_t> fileSize(const std::string& path) override;
    EntryKind entryKind(const std::string& path) override;
    std::string fileStamp(const std::string& path) override;
    void writeFileDurably(const std::string& path, std::string_view bytes) override;
    std::string writeTemporary(const std::string& path, std::string_view bytes) override;
    void renameFile(const std::string& from, const std::string& to) override;
    void syncFolder(const std::string& folder) override;
    void removeFile(const std::string& path) override;
    std::vector<std::string> listFolder(const std::string& folder) override;
    void createFolders(const std::string& path) override;
    std::unique_ptr<FileLock> tryLockFile(const std::string& path,
                                          std::string_view holder) override;
};

}  // namespace medora
