#include "platform/windows/windows_file_system.h"

#include <windows.h>

#include <algorithm>
#include <memory>

#include "base/errors.h"
#include "platform/windows/wide_text.h"

namespace medora {

namespace {

struct HandleCloser {
    void operator()(void* h) const {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

[[noreturn]] void failWrite(const std::string& path, const char* what) {
    throw WriteError(std::string(what) + " " + path + " (error " + std::to_string(GetLastError()) +
                     ")");
}

}  // namespace

ReadResult WindowsFileSystem::readFile(const std::string& path, size_t maxBytes) {
    ReadResult result;
    Handle file(CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        result.status = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                            ? ReadStatus::Missing
                            : ReadStatus::Failed;
        return result;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size)) return result;
    if (static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
        result.status = ReadStatus::TooLarge;
        return result;
    }
    const size_t total = static_cast<size_t>(size.QuadPart);
    // Spare room for the JSON reader, as on the other platforms.
    result.bytes.reserve(total + 64);
    result.bytes.resize(total);
    size_t done = 0;
    while (done < total) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(total - done, 1u << 30));
        if (!ReadFile(file.get(), result.bytes.data() + done, want, &got, nullptr) || got == 0)
            return ReadResult{};
        done += got;
    }
    result.status = ReadStatus::Ok;
    return result;
}

std::optional<size_t> WindowsFileSystem::fileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wideFromUtf8(path).c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    return (static_cast<size_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void WindowsFileSystem::writeFileDurably(const std::string& path, std::string_view bytes) {
    const std::wstring target = wideFromUtf8(path);
    const std::wstring temporary = target + L".tmp";
    {
        Handle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.get() == INVALID_HANDLE_VALUE) failWrite(path, "cannot create");
        size_t done = 0;
        while (done < bytes.size()) {
            DWORD wrote = 0;
            const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
            if (!WriteFile(file.get(), bytes.data() + done, want, &wrote, nullptr))
                failWrite(path, "cannot write");
            done += wrote;
        }
        if (!FlushFileBuffers(file.get())) failWrite(path, "cannot flush");
    }
    if (!MoveFileExW(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary.c_str());
        failWrite(path, "cannot replace");
    }
}

void WindowsFileSystem::createFolders(const std::string& path) {
    std::wstring wide = wideFromUtf8(path);
    for (size_t i = 1; i <= wide.size(); ++i) {
        if (i < wide.size() && wide[i] != L'\\' && wide[i] != L'/') continue;
        const std::wstring part = wide.substr(0, i);
        if (part.size() == 2 && part[1] == L':') continue;  // a drive
        if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            failWrite(path, "cannot create the folder");
    }
}

}  // namespace medora
