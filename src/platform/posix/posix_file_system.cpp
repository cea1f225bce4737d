#include "platform/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "base/errors.h"
#include "base/json.h"

namespace medora {

namespace {

std::string errorText(const char* what, const std::string& path, int err) {
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }

private:
    int fd_;
};

bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// A name part that differs between processes and between calls of one process.
std::string uniquePart() {
    static std::atomic<uint64_t> sequence{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    return std::to_string(::getpid()) + "-" + std::to_string(sequence++) + "-" +
           std::to_string(random() % 1000000000);
}

// Holds the folder and the lock file in it. The folder's lock is what keeps a second holder
// out: a removed or replaced lock file cannot take it away. The file's lock is what programs
// that lock only the file respect, and the file names the holder.
class PosixLock : public FileLock {
public:
    PosixLock(int folder, int file) : folder_(folder), file_(file) {}
    ~PosixLock() override {
        ::flock(file_.get(), LOCK_UN);
        ::flock(folder_.get(), LOCK_UN);
    }

private:
    Fd folder_;
    Fd file_;
};

// False when another process holds it.
bool lockNow(int fd, const std::string& path) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return false;
        throw WriteError(errorText("Cannot lock", path, errno));
    }
    return true;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::string PosixFileSystem::writeTemporary(const std::string& path, std::string_view bytes) {
    for (int attempt = 0;; ++attempt) {
        const std::string tmp = path + ".tmp-" + uniquePart();
        // O_EXCL | O_NOFOLLOW: a file or link planted at the name is never written through.
        Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (fd.get() < 0) {
            if (errno == EEXIST && attempt < 16) continue;
            throw WriteError(errorText("Cannot create", tmp, errno));
        }
        auto fail = [&](const char* what) {
            int err = errno;
            ::close(fd.release());
            // A partial temporary file only takes space the user may need.
            ::unlink(tmp.c_str());
            throw WriteError(errorText(what, tmp, err));
        };
        // The file it replaces keeps its mode and, where the system allows, its owner: an
        // administrator's 0600 stays private after the next save.
        struct stat old {};
        if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
            if (::fchmod(fd.get(), old.st_mode & 07777) != 0) fail("Cannot set the mode of");
            if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
                [[maybe_unused]] int kept = ::fchown(fd.get(), old.st_uid, old.st_gid);
            }
        }
        if (!writeAll(fd.get(), bytes)) fail("Cannot write");
        if (::fsync(fd.get()) != 0) fail("Cannot flush");
        if (::close(fd.release()) != 0) {
            int err = errno;
            ::unlink(tmp.c_str());
            throw WriteError(errorText("Cannot close", tmp, err));
        }
        return tmp;
    }
}

void PosixFileSystem::renameFile(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw WriteError(errorText("Cannot replace", to, errno));
}

void PosixFileSystem::syncFolder(const std::string& folder) {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) throw WriteError(errorText("Cannot open folder", folder, errno));
    if (::fsync(dir.get()) != 0 && errno != EINVAL)
        throw WriteError(errorText("Cannot flush folder", folder, errno));
}

void PosixFileSystem::removeFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw WriteError(errorText("Cannot remove", path, errno));
}

void PosixFileSystem::writeFileDurably(const std::string& path, std::string_view bytes) {
    const std::string tmp = writeTemporary(path, bytes);
    const std::string folder = parentFolder(path);
    try {
        renameFile(tmp, path);
    } catch (const WriteError&) {
        ::unlink(tmp.c_str());
        throw;
    }
    syncFolder(folder);
}

ReadResult PosixFileSystem::readFile(const std::string& path, size_t maxBytes, bool followLinks) {
    ReadResult result;
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW);
    Fd fd(::open(path.c_str(), flags));
    auto refused = [&] {
        result.status = ReadStatus::Failed;
        result.error = std::strerror(errno);
        result.bytes.clear();
        return std::move(result);
    };
    if (fd.get() < 0) {
        if (errno == ENOENT) result.status = ReadStatus::Missing;
        if (errno == ELOOP || errno == ENXIO) result.status = ReadStatus::NotRegular;
        if (result.status == ReadStatus::Failed) return refused();
        return result;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return refused();
    if (!S_ISREG(st.st_mode)) {
        result.status = ReadStatus::NotRegular;
        return result;
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        result.status = ReadStatus::TooLarge;
        return result;
    }
    size_t size = static_cast<size_t>(st.st_size);
    result.bytes.reserve(paddedCapacity(size + 1));
    result.bytes.resize(size);
    size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd.get(), result.bytes.data() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return refused();
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    result.bytes.resize(got);
    // The file may have grown since fstat: one more byte means it is larger than we read.
    char extra;
    ssize_t more = ::read(fd.get(), &extra, 1);
    if (more > 0 && got + 1 > maxBytes) return ReadResult{ReadStatus::TooLarge, {}};
    if (more > 0) return ReadResult{ReadStatus::Failed, {}, "it changed while it was read"};
    if (more < 0) return refused();
    result.status = ReadStatus::Ok;
    return result;
}

std::optional<size_t> PosixFileSystem::fileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<size_t>(st.st_size);
}

std::string PosixFileSystem::fileStamp(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
           std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_ctim.tv_sec) + "." +
           std::to_string(st.st_ctim.tv_nsec);
}

EntryKind PosixFileSystem::entryKind(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return EntryKind::Missing;
    if (S_ISREG(st.st_mode)) return EntryKind::Regular;
    if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
    if (S_ISLNK(st.st_mode)) return EntryKind::Link;
    return EntryKind::Other;
}

std::vector<std::string> PosixFileSystem::listFolder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(dir);
    return names;
}

void PosixFileSystem::createFolders(const std::string& path) {
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            throw WriteError(errorText("Cannot create folder", partial, errno));
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw WriteError("Not a folder: " + path);
}

std::unique_ptr<FileLock> PosixFileSystem::tryLockFile(const std::string& path,
                                                       std::string_view holder) {
    const std::string folderPath = parentFolder(path);
    Fd folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) throw WriteError(errorText("Cannot open folder", folderPath, errno));
    if (!lockNow(folder.get(), folderPath)) return nullptr;
    // Whoever replaced the file between our open and our lock made us lock a file that is no
    // longer the one at the path: open it again until the locked file is the one there.
    for (int attempt = 0;; ++attempt) {
        Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (fd.get() < 0) throw WriteError(errorText("Cannot open", path, errno));
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            throw WriteError("Not a regular file: " + path);
        if (!lockNow(fd.get(), path)) return nullptr;
        struct stat now {};
        if (::lstat(path.c_str(), &now) != 0 || !sameFile(st, now)) {
            if (attempt < 16) continue;
            throw WriteError("The lock file " + path + " keeps being replaced");
        }
        // Who holds the folder, for the message of the next program that is refused.
        if (::ftruncate(fd.get(), 0) == 0) {
            [[maybe_unused]] bool written = writeAll(fd.get(), holder);
        }
        return std::make_unique<PosixLock>(folder.release(), fd.release());
    }
}

}  // namespace medora
