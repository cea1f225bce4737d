/*
 * Claims the data folder for one holder by locking a file inside it. acquire keeps trying until
 * its wait is over, then reads the lock file to name the present holder in the UserError it
 * throws.
 */
#include "store/data_folder_lock.h"

#include <thread>

#include "base/errors.h"
#include "base/json.h"
#include "l10n/translate.h"
#include "platform/file_system.h"
#include "store/data_folder.h"
#include "store/storage_texts.h"

namespace medora {

DataFolderLock::DataFolderLock(std::unique_ptr<FileLock> lock) : lock_(std::move(lock)) {}
DataFolderLock::~DataFolderLock() = default;

std::unique_ptr<DataFolderLock> DataFolderLock::acquire(DataFolder& folder, std::string_view holder,
                                                        std::chrono::milliseconds wait) {
    FileSystem& files = folder.files();
    const std::string path = joinPath(folder.folderPath(), kFileName);
    const EntryKind kind = files.entryKind(path);
    if (kind != EntryKind::Missing && kind != EntryKind::Regular)
        throw UserError(translate(storage_texts::kNotAFile, {{"file", path}}));
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // The attempt comes before the deadline check, so a wait of zero still tries once. A wait of
    // 120 ms tries at about 0, 50, 100 and 150 ms.
    for (;;) {
        if (auto lock = files.tryLockFile(path, holder))
            return std::unique_ptr<DataFolderLock>(new DataFolderLock(std::move(lock)));
        if (std::chrono::steady_clock::now() >= deadline) break;
        // A CLI command holds the folder for a moment; the wait lets scripts run back to back.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The name is only for the message: a failed read, an empty file or bytes that are not UTF-8
    // fall back to "another program".
    ReadResult who = files.readFile(path, 256, false);
    std::string name = who.status == ReadStatus::Ok && !who.bytes.empty() && isValidUtf8(who.bytes)
                           ? who.bytes
                           : std::string("another program");
    throw UserError(translate(storage_texts::kFolderInUse, {{"holder", name}}));
}

}  // namespace medora
