// The process's surroundings on Windows: environment variables, %APPDATA%\Medora\<id> as the
// per-user data root, and the program's own folder.

#include <windows.h>

#include <cstdlib>

#include "platform/environment.h"
#include "platform/windows/wide_text.h"

namespace medora {

std::optional<std::string> environmentVariable(const char* name) {
    const std::wstring wide = wideFromUtf8(name);
    // Without a buffer the call returns the size needed, closing zero included: 0 means unset and
    // 1 means empty, and both become nullopt.
    const DWORD n = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (n <= 1) return std::nullopt;
    std::wstring value(n, L'\0');
    // This time the length comes back without the zero: "abc" gives n = 4, then got = 3.
    const DWORD got = GetEnvironmentVariableW(wide.c_str(), value.data(), n);
    value.resize(got);
    if (value.empty()) return std::nullopt;
    return utf8FromWide(value);
}

std::optional<std::string> userDataFolder(const std::string& appId) {
    const std::optional<std::string> appData = environmentVariable("APPDATA");
    if (!appData) return std::nullopt;
    // Only the path is built; the folder is not created here.
    return *appData + "\\Medora\\" + appId;
}

std::optional<std::string> executableFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return std::nullopt;
        // A result as long as the buffer means the path was cut off, so the buffer doubles from
        // 260 to 520 and so on.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    // "C:\Apps\medora.exe" gives "C:\Apps", without a closing separator.
    const size_t slash = path.find_last_of(L"\\/");
    return utf8FromWide(slash == std::wstring::npos ? path : path.substr(0, slash));
}

}  // namespace medora
