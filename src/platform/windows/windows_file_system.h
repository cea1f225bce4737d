#pragma once
// The file operations on Windows: paths are UTF-8 and become UTF-16 for the system; a durable
// write goes to a ".tmp" file, is flushed, and replaces the old file with MoveFileEx (replace
// existing, write through), so a reader sees the whole old file or the whole new one.

#include "platform/file_system.h"

namespace medora {

class WindowsFileSystem : public FileSystem {
public:
    ReadResult readFile(const std::string& path, size_t maxBytes) override;
    std::optional<size_t> fileSize(const std::string& path) override;
    void writeFileDurably(const std::string& path, std::string_view bytes) override;
    void createFolders(const std::string& path) override;
};

}  // namespace medora
