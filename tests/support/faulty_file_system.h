#pragma once
// A FileSystem over the real one that counts every step of a write (writing a temporary,
// flushing it, a rename, a flush of the folder, a removal) and fails or "crashes" at a chosen
// one. A failure throws WriteError and leaves nothing behind, as the real calls promise; a
// crash leaves what a killed process would (half a temporary file, a rename not made) and
// throws SimulatedCrash, after which every call throws it again: the process is gone.
//
//   FaultyFileSystem files;
//   files.crashAt = 3;                    // the third step
//   EXPECT_THROW(app.putRecords(...), SimulatedCrash);

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/process.h"

namespace medora::testing {

// Not a std::exception, so no handler in the engine takes it for a disk error.
struct SimulatedCrash {};

class FaultyFileSystem : public FileSystem {
public:
    // 1-based step numbers; nothing: never.
    std::optional<int> failAt;
    std::optional<int> crashAt;
    // Fails every step for which it answers true (a full disk: every "write ...").
    std::function<bool(const std::string& step)> failIf;
    // Every step so far, as "write NAME", "sync NAME", "rename FROM TO", "syncdir", "remove NAME".
    std::vector<std::string> steps;
    bool crashed = false;
    // Called before a file of this name is read: the system's refusal to answer with (an errno
    // such as EACCES), else 0. May change the folder, as another program would meanwhile.
    std::function<int(const std::string& name)> onRead;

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

private:
    enum class Fate { Go, Fail, Crash };
    Fate step(std::string what);
    void alive() const;
    std::shared_ptr<FileSystem> real_ = nativeFileSystem();
};

}  // namespace medora::testing
