#pragma once
// FileSystem on POSIX calls: write to a temporary file, fsync, rename, fsync the folder.

#include "platform/file_system.h"

namespace medora {

class PosixFileSystem : public FileSystem {
public:
    ReadResult readFile(const std::string& path, size_t maxBytes) override;
    std::optional<size_t> fileSize(const std::string& path) override;
    void writeFileDurably(const std::string& path, std::string_view bytes) override;
    void createFolders(const std::string& path) override;
};

}  // namespace medora
