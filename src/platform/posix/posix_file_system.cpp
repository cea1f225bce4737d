#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/errors.h"
#include "base/json.h"
#include "platform/posix/posix_file_system.h"

namespace medora {

namespace {

std::string errorText(const char* what, const std::string& path, int err) {
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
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

std::string parentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void syncFolder(const std::string& folder) {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) throw WriteError(errorText("Cannot open folder", folder, errno));
    if (::fsync(dir.get()) != 0 && errno != EINVAL)
        throw WriteError(errorText("Cannot flush folder", folder, errno));
}

}  // namespace

void PosixFileSystem::writeFileDurably(const std::string& path, std::string_view bytes) {
    const std::string tmp = path + ".tmp";
    const std::string folder = parentOf(path);
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) throw WriteError(errorText("Cannot create", tmp, errno));
    auto fail = [&](const char* what) {
        int err = errno;
        ::close(fd.release());
        // A partial temporary file only takes space the user may need; the old file is intact.
        ::unlink(tmp.c_str());
        throw WriteError(errorText(what, tmp, err));
    };
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd.get(), p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Cannot write");
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(fd.get()) != 0) fail("Cannot flush");
    if (::close(fd.release()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw WriteError(errorText("Cannot close", tmp, err));
    }
    syncFolder(folder);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw WriteError(errorText("Cannot replace", path, err));
    }
    syncFolder(folder);
}

ReadResult PosixFileSystem::readFile(const std::string& path, size_t maxBytes) {
    ReadResult result;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        result.status = errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
        return result;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return result;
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
        if (n < 0) return ReadResult{};
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    result.bytes.resize(got);
    // The file may have grown since fstat: one more byte means it is larger than we read.
    char extra;
    ssize_t more = ::read(fd.get(), &extra, 1);
    if (more > 0 && got + 1 > maxBytes) return ReadResult{ReadStatus::TooLarge, {}};
    if (more > 0) return ReadResult{};
    result.status = ReadStatus::Ok;
    return result;
}

std::optional<size_t> PosixFileSystem::fileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<size_t>(st.st_size);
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

}  // namespace medora
