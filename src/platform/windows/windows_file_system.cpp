// FileSystem on Win32: temporary files created CREATE_NEW (never opening what stands at the
// name), FlushFileBuffers, MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH
// so a rename is on disk when it returns (Windows has no flush of a folder), and LockFileEx for
// the advisory lock. Paths are UTF-8 in the engine and UTF-16 here.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <random>

#include "base/errors.h"
#include "base/json.h"
#include "platform/windows/windows_file_system.h"

namespace medora {

namespace {

// Strict where wideFromUtf8 is lenient: an ill-formed path throws, since replacement characters
// would name a different file.
std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) throw WriteError("Not a UTF-8 path: " + text);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        out.data(), n);
    return out;
}

// Lenient, as these names come from the system: an unpaired surrogate becomes a replacement
// character and does not throw.
std::string narrow(const std::wstring& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

// The code is passed in so that callers can save it before cleanup calls overwrite GetLastError().
std::string errorText(const char* what, const std::string& path, DWORD code) {
    return std::string(what) + " " + path + ": system error " + std::to_string(code);
}

// Owns one Win32 handle and closes it once; copying is ruled out because two owners would close
// the same handle.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (valid()) CloseHandle(h_);
    }
    // CreateFileW signals failure with INVALID_HANDLE_VALUE and other calls with null, so both
    // count as empty.
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE get() const { return h_; }
    // After this the destructor finds no valid handle, and closing it is up to the caller.
    HANDLE release() {
        HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h;
    }

private:
    HANDLE h_;
};

bool writeAll(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit count, so at most 1 GiB goes out per turn: 2.5 GiB is written
        // as 1, 1 and 0.5.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(h, bytes.data(), chunk, &written, nullptr)) return false;
        // Moves on by what was written, not by what was asked for, so a short write is continued.
        bytes.remove_prefix(written);
    }
    return true;
}

std::string uniquePart() {
    // The process id tells programs apart and the counter tells calls within this one apart,
    // across threads too. The random number covers leftovers of an earlier process with the same
    // id. Each thread has its own generator, so none is shared without a lock.
    static std::atomic<uint64_t> sequence{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    return std::to_string(GetCurrentProcessId()) + "-" + std::to_string(sequence++) + "-" +
           std::to_string(random() % 1000000000);
}

class WindowsLock : public FileLock {
public:
    explicit WindowsLock(HANDLE h) : h_(h) {}
    ~WindowsLock() override {
        OVERLAPPED at{};
        UnlockFileEx(h_.get(), 0, 1, 0, &at);
    }

private:
    Handle h_;
};

}  // namespace

std::string WindowsFileSystem::writeTemporary(const std::string& path, std::string_view bytes) {
    for (int attempt = 0;; ++attempt) {
        // The temporary file stands beside its target, so the later rename stays on one volume.
        const std::string tmp = path + ".tmp-" + uniquePart();
        // CREATE_NEW fails on anything at the name, a link included: nothing is written through.
        Handle h(CreateFileW(wide(tmp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!h.valid()) {
            DWORD code = GetLastError();
            // A taken name is retried with a new one up to 16 times, 17 tries in all; other errors
            // throw at once.
            if (code == ERROR_FILE_EXISTS && attempt < 16) continue;
            throw WriteError(errorText("Cannot create", tmp, code));
        }
        // The flush comes before the name is handed out, so a rename cannot put the final name on
        // content that is not yet on disk.
        if (!writeAll(h.get(), bytes) || !FlushFileBuffers(h.get())) {
            DWORD code = GetLastError();
            // The file was opened without sharing, so it must be closed before it can be deleted.
            CloseHandle(h.release());
            DeleteFileW(wide(tmp).c_str());
            throw WriteError(errorText("Cannot write", tmp, code));
        }
        return tmp;
    }
}

void WindowsFileSystem::renameFile(const std::string& from, const std::string& to) {
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails and is not turned into a copy.
    if (!MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw WriteError(errorText("Cannot replace", to, GetLastError()));
}

void WindowsFileSystem::syncFolder(const std::string&) {
    // MOVEFILE_WRITE_THROUGH already waited for each rename to reach the disk.
}

void WindowsFileSystem::removeFile(const std::string& path) {
    if (!DeleteFileW(wide(path).c_str())) {
        DWORD code = GetLastError();
        // A file that is already gone counts as removed.
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND)
            throw WriteError(errorText("Cannot remove", path, code));
    }
}

void WindowsFileSystem::writeFileDurably(const std::string& path, std::string_view bytes) {
    const std::string tmp = writeTemporary(path, bytes);
    try {
        renameFile(tmp, path);
    } catch (const WriteError&) {
        // The target is untouched when the rename fails, so only the temporary file needs clearing
        // away. The result of the delete is ignored, and the rename's error is the one passed on.
        DeleteFileW(wide(tmp).c_str());
        throw;
    }
}

ReadResult WindowsFileSystem::readFile(const std::string& path, size_t maxBytes, bool followLinks) {
    // Its initial status stands for failures without a status of their own, such as a refused open
    // or a read that breaks off.
    ReadResult result;
    // Unless links are followed, the link itself is opened, and the reparse point check below then
    // turns it away.
    DWORD flags = FILE_ATTRIBUTE_NORMAL | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    // Sharing writes too: the holder of a lock file keeps it open for writing, and the program
    // it refuses reads the holder's name from it. Data files are replaced by renames, never
    // written in place, so a reader never sees half a write.
    Handle h(CreateFileW(wide(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, flags, nullptr));
    if (!h.valid()) {
        DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            result.status = ReadStatus::Missing;
        return result;
    }
    // Pipes, devices and (unfollowed) links are no data file; reading one could block.
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(h.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        result.status = ReadStatus::NotRegular;
        return result;
    }
    const uint64_t size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    // Checked before the buffer is reserved, so a file over the limit costs no memory.
    if (size > maxBytes) {
        result.status = ReadStatus::TooLarge;
        return result;
    }
    result.bytes.reserve(paddedCapacity(static_cast<size_t>(size) + 1));
    result.bytes.resize(static_cast<size_t>(size));
    size_t got = 0;
    while (got < size) {
        DWORD n = 0;
        DWORD want = static_cast<DWORD>(std::min<uint64_t>(size - got, 1u << 30));
        if (!ReadFile(h.get(), result.bytes.data() + got, want, &n, nullptr)) return ReadResult{};
        // The file ended earlier than its size said; the result is cut to the bytes that came.
        if (n == 0) break;
        got += n;
    }
    result.bytes.resize(got);
    // One more byte is tried to catch a file that grew after its size was read. With 100 bytes
    // read and a limit of 100 the answer is TooLarge; with a limit of 200 it is a plain failure,
    // so a partial text is not passed off as Ok.
    char extra;
    DWORD more = 0;
    if (ReadFile(h.get(), &extra, 1, &more, nullptr) && more > 0)
        return got + 1 > maxBytes ? ReadResult{ReadStatus::TooLarge, {}} : ReadResult{};
    result.status = ReadStatus::Ok;
    return result;
}

std::optional<size_t> WindowsFileSystem::fileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    // The size comes in two 32-bit halves: 1 in the high one and 5 in the low one make 4294967301.
    return static_cast<size_t>((uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
}

// Gives a text to compare, not to take apart: volume, file index, size and last write time. A file
// swapped in by a rename has its own index, so it shows even if size and time match. A link is
// stamped itself, not its target, and backup semantics let folders be opened too. An empty string
// means nothing could be read.
std::string WindowsFileSystem::fileStamp(const std::string& path) {
    // No access asked for: only the file's identity, size and time are read.
    Handle h(CreateFileW(
        wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h.valid() || !GetFileInformationByHandle(h.get(), &info)) return {};
    return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) +
           ":" + std::to_string(info.nFileIndexLow) + ":" + std::to_string(info.nFileSizeHigh) +
           ":" + std::to_string(info.nFileSizeLow) + ":" +
           std::to_string(info.ftLastWriteTime.dwHighDateTime) + ":" +
           std::to_string(info.ftLastWriteTime.dwLowDateTime);
}

EntryKind WindowsFileSystem::entryKind(const std::string& path) {
    DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::Missing;
    // Links are tested first, because a link to a folder carries the directory bit as well and
    // would pass for a folder.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::Other;
    return EntryKind::Regular;
}

std::vector<std::string> WindowsFileSystem::listFolder(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((wide(folder) + L"\\*").c_str(), &found);
    // A folder that is missing or cannot be read gives the same empty list as an empty one.
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(narrow(name));
    } while (FindNextFileW(search, &found));
    // A search handle needs FindClose, not CloseHandle, which is why Handle does not hold it.
    FindClose(search);
    return names;
}

void WindowsFileSystem::createFolders(const std::string& path) {
    std::wstring w = wide(path);
    // Creates each prefix from left to right: "C:\a\b" gives "C:", which is skipped, then "C:\a"
    // and "C:\a\b". In the last turn pos is npos and substr takes the whole path.
    for (size_t pos = 0; pos != std::wstring::npos;) {
        pos = w.find_first_of(L"\\/", pos + 1);
        std::wstring partial = w.substr(0, pos);
        // "C:" is a drive, not a folder to create.
        if (partial.empty() || (partial.size() == 2 && partial[1] == L':')) continue;
        if (!CreateDirectoryW(partial.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            throw WriteError(errorText("Cannot create folder", narrow(partial), GetLastError()));
    }
    // ERROR_ALREADY_EXISTS also comes back when a file has the name, so the end result is checked
    // to be a folder.
    DWORD attributes = GetFileAttributesW(w.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw WriteError("Not a folder: " + path);
}

// Returns nullptr when another holder has the lock and throws when the file cannot be opened or
// locked for other reasons. Deletion is not shared, so the lock file cannot be removed while it is
// held open here.
std::unique_ptr<FileLock> WindowsFileSystem::tryLockFile(const std::string& path,
                                                         std::string_view holder) {
    // Shared for reading and writing so the refused program can read who holds the folder.
    Handle h(CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.valid()) throw WriteError(errorText("Cannot open", path, GetLastError()));
    // The lock covers one byte past any holder text, so reading the text is never blocked.
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFF0u;
    if (!LockFileEx(h.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        DWORD code = GetLastError();
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return nullptr;
        throw WriteError(errorText("Cannot lock", path, code));
    }
    // The text is written only once the lock is won, so a refused program does not erase the
    // holder's. The old text is cut off first, or a shorter one would leave its tail behind.
    SetFilePointer(h.get(), 0, nullptr, FILE_BEGIN);
    // The text only informs: failing to write it does not give up the lock.
    if (SetEndOfFile(h.get())) writeAll(h.get(), holder);
    // Closing the handle would drop the lock, so ownership passes to the returned object.
    return std::make_unique<WindowsLock>(h.release());
}

}  // namespace medora
