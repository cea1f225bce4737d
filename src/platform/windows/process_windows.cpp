// The process and its console on Windows. The console is read in UTF-16 (ReadConsoleW), so a
// password in any script arrives intact whatever the console's code page.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <iostream>

#include "platform/process.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_file_system.h"

namespace medora {

std::shared_ptr<FileSystem> nativeFileSystem() {
    return std::make_shared<WindowsFileSystem>();
}

int64_t processId() {
    return static_cast<int64_t>(GetCurrentProcessId());
}

std::tm localCalendar(std::time_t seconds) {
    std::tm local{};
    localtime_s(&local, &seconds);
    return local;
}

bool standardInputIsTerminal() {
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console, so a pipe or a redirected file gives false.
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

std::string readLineWithoutEcho() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // Input from a pipe or a file has no echo to switch off, and its bytes are taken as they come.
    if (!GetConsoleMode(input, &mode)) {
        std::string line;
        std::getline(std::cin, line);
        return line;
    }
    SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    std::wstring line;
    wchar_t buffer[256];
    for (;;) {
        DWORD read = 0;
        // A line longer than the buffer arrives over several reads, so the loop goes on until a
        // line feed shows up.
        if (!ReadConsoleW(input, buffer, 256, &read, nullptr) || read == 0) break;
        line.append(buffer, read);
        if (line.find(L'\n') != std::wstring::npos) break;
    }
    // The mode belongs to the console and not to this process: left as it is, the shell would go
    // on without echo.
    SetConsoleMode(input, mode);
    const size_t end = line.find_first_of(L"\r\n");
    if (end != std::wstring::npos) line.resize(end);
    return utf8FromWide(line);
}

// The given argv is ignored, because Windows fills it in the ANSI code page; the UTF-16 command
// line is split instead, leaving out the program's name.
std::vector<std::string> programArguments(int, char**) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return {};
    std::vector<std::string> out;
    for (int i = 1; i < count; ++i) {
        const std::wstring_view argument(wide[i]);
        // Empty arguments keep their place, and the conversion below would treat a length of 0 as
        // an error.
        if (argument.empty()) {
            out.emplace_back();
            continue;
        }
        // Refuses unpaired surrogates instead of writing replacement characters.
        const int n =
            WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argument.data(),
                                static_cast<int>(argument.size()), nullptr, 0, nullptr, nullptr);
        // Ill-formed UTF-16 gives n = 0, and the argument becomes an empty string at its position.
        std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
        if (n > 0)
            WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argument.data(),
                                static_cast<int>(argument.size()), text.data(), n, nullptr,
                                nullptr);
        out.push_back(std::move(text));
    }
    LocalFree(wide);
    return out;
}

void prepareStandardStreams() {
    // In text mode the C runtime would turn each "\n" into "\r\n".
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
}

}  // namespace medora
