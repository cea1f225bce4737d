/*
 * Makes the Win32 calls that surround the Qt program's run. COM is initialised per thread, so
 * set-up and its counterpart belong on the same thread. The registry value and the split command
 * line are only fetched here; the functions of host_logic interpret them.
 */
#include "host/windows/windows_host.h"

#include <dwmapi.h>
#include <io.h>
#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include <cstdio>
#include <iostream>

#include "host/windows/host_logic.h"

namespace medora::windows {

namespace {

// The desktop window manager's immersive dark mode attribute (Windows 10 20H1 and later).
constexpr DWORD kImmersiveDarkMode = 20;

void reopenStream(FILE* stream, int descriptor) {
    FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0) _dup2(_fileno(stdout), descriptor);
}

}  // namespace

void prepareProcess() {
    // Attaching fails when the parent has no console; a new one is then opened only under a
    // debugger, so an ordinary desktop start shows none.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) {
        if (AllocConsole()) {
            reopenStream(stdout, 1);
            reopenStream(stderr, 2);
            std::ios::sync_with_stdio();
        }
    }
    // The clipboard and drag and drop need a single-threaded apartment.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void finishProcess() {
    CoUninitialize();
}

std::optional<uint32_t> readAppsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    // The type flag rejects a value that is not a DWORD.
    const LSTATUS status = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return static_cast<uint32_t>(value);
}

void applyTitleBarTheme(void* window) {
    const std::optional<bool> dark = darkTitleBar(readAppsUseLightTheme());
    if (!dark) return;
    // The attribute takes a four-byte BOOL, not a one-byte bool.
    const BOOL enable = *dark ? TRUE : FALSE;
    DwmSetWindowAttribute(static_cast<HWND>(window), kImmersiveDarkMode, &enable, sizeof(enable));
}

std::vector<std::string> commandLineArguments() {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return {};
    std::vector<std::u16string> units;
    // wchar_t is 16 bits on Windows, which permits this view; the strings are copied before
    // LocalFree releases the array.
    for (int i = 0; i < count; ++i) units.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
    LocalFree(argv);
    return startArguments(units);
}

}  // namespace medora::windows
