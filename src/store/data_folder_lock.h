#pragma once
// One writer per data folder: an advisory lock on "medora.lock" in the folder, held by the
// desktop for its whole run and by each CLI command for its own. A second writer waits a
// little, then is refused with a sentence that names the program holding the folder.
//
//   auto lock = DataFolderLock::acquire(backend.folder(), "medora-cli (process 4711)");
//   app.loadAll();   // ... the command runs; the lock goes with `lock`

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace medora {

class DataFolder;
class FileLock;

class DataFolderLock {
public:
    static constexpr const char* kFileName = "medora.lock";
    static constexpr std::chrono::milliseconds kDefaultWait{3000};

    // Throws UserError naming the holder when the lock stays taken for `wait`, or naming the
    // folder or link that stands at the lock file's name; WriteError when the lock file cannot
    // be opened. The lock holds the folder: removing or replacing "medora.lock" while it is
    // held lets no second writer in.
    static std::unique_ptr<DataFolderLock> acquire(DataFolder& folder, std::string_view holder,
                                                   std::chrono::milliseconds wait = kDefaultWait);
    ~DataFolderLock();

private:
    explicit DataFolderLock(std::unique_ptr<FileLock> lock);
    std::unique_ptr<FileLock> lock_;
};

}  // namespace medora
