/*
 * Forwards each call to the real file system, after asking whether the simulated process may still
 * act. Writes, flushes, renames and removals also go through one numbered checkpoint, which logs
 * the step and answers go, fail or crash; the calling method turns that answer into an exception
 * or into the real work. Reads, listings, folder creation and locks take no number, so adding one
 * to a test does not shift the step at which a fault strikes.
 */
#include "faulty_file_system.h"

#include <cstring>

#include "base/errors.h"

namespace medora::testing {

void FaultyFileSystem::alive() const {
    if (crashed) throw SimulatedCrash{};
}

// The step is logged before its fate is chosen, so its number is the new length of the log: with
// crashAt = 3, the third call finds n == 3. Steps that fail count too. A crash wins over a failure
// set for the same number.
FaultyFileSystem::Fate FaultyFileSystem::step(std::string what) {
    alive();
    steps.push_back(std::move(what));
    const int n = static_cast<int>(steps.size());
    if (crashAt && *crashAt == n) {
        crashed = true;
        return Fate::Crash;
    }
    if (failAt && *failAt == n) return Fate::Fail;
    if (failIf && failIf(steps.back())) return Fate::Fail;
    return Fate::Go;
}

ReadResult FaultyFileSystem::readFile(const std::string& path, size_t maxBytes, bool followLinks) {
    alive();
    // An unset hook counts as 0. The hook runs before the real read, so that read sees whatever
    // the hook changed in the folder.
    if (int err = onRead ? onRead(fileNameOf(path)) : 0)
        return ReadResult{ReadStatus::Failed, {}, std::strerror(err)};
    return real_->readFile(path, maxBytes, followLinks);
}

std::string FaultyFileSystem::fileStamp(const std::string& path) {
    alive();
    return real_->fileStamp(path);
}

std::optional<size_t> FaultyFileSystem::fileSize(const std::string& path) {
    alive();
    return real_->fileSize(path);
}

EntryKind FaultyFileSystem::entryKind(const std::string& path) {
    alive();
    return real_->entryKind(path);
}

// An undisturbed call logs four steps: write, sync, rename, syncdir. On a fresh object failAt = 3
// therefore hits the rename.
void FaultyFileSystem::writeFileDurably(const std::string& path, std::string_view bytes) {
    std::string tmp = writeTemporary(path, bytes);
    try {
        renameFile(tmp, path);
    } catch (const WriteError&) {
        // Goes to the real file system directly, so this cleanup is neither logged nor made to
        // fail. SimulatedCrash is not caught here, which leaves the temporary file in place.
        real_->removeFile(tmp);
        throw;
    }
    syncFolder(parentFolder(path));
}

std::string FaultyFileSystem::writeTemporary(const std::string& path, std::string_view bytes) {
    const std::string name = fileNameOf(path);
    Fate write = step("write " + name);
    if (write == Fate::Fail) throw WriteError("injected: cannot write " + name);
    if (write == Fate::Crash) {
        // Killed in the middle of writing: half the bytes under a temporary name.
        real_->writeTemporary(path, bytes.substr(0, bytes.size() / 2));
        throw SimulatedCrash{};
    }
    std::string tmp = real_->writeTemporary(path, bytes);
    // The temporary file is complete by now, so a failure has to delete it, while a crash leaves
    // it whole.
    Fate sync = step("sync " + name);
    if (sync == Fate::Fail) {
        real_->removeFile(tmp);
        throw WriteError("injected: cannot flush " + name);
    }
    if (sync == Fate::Crash) throw SimulatedCrash{};
    return tmp;
}

void FaultyFileSystem::renameFile(const std::string& from, const std::string& to) {
    Fate fate = step("rename " + fileNameOf(from) + " " + fileNameOf(to));
    if (fate == Fate::Fail) throw WriteError("injected: cannot rename to " + fileNameOf(to));
    if (fate == Fate::Crash) throw SimulatedCrash{};
    real_->renameFile(from, to);
}

void FaultyFileSystem::syncFolder(const std::string& folder) {
    Fate fate = step("syncdir");
    if (fate == Fate::Fail) throw WriteError("injected: cannot flush the folder");
    if (fate == Fate::Crash) throw SimulatedCrash{};
    real_->syncFolder(folder);
}

void FaultyFileSystem::removeFile(const std::string& path) {
    Fate fate = step("remove " + fileNameOf(path));
    if (fate == Fate::Fail) throw WriteError("injected: cannot remove " + fileNameOf(path));
    if (fate == Fate::Crash) throw SimulatedCrash{};
    real_->removeFile(path);
}

std::vector<std::string> FaultyFileSystem::listFolder(const std::string& folder) {
    alive();
    return real_->listFolder(folder);
}

void FaultyFileSystem::createFolders(const std::string& path) {
    alive();
    real_->createFolders(path);
}

std::unique_ptr<FileLock> FaultyFileSystem::tryLockFile(const std::string& path,
                                                        std::string_view holder) {
    alive();
    return real_->tryLockFile(path, holder);
}

}  // namespace medora::testing
