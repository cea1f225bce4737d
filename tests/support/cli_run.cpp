/*
 * Runs the command-line program as a child process and returns its exit code with all it wrote to
 * standard output and standard error. Both streams go to files in a temporary folder, so the child
 * cannot stall on a full pipe. Each platform has its own quoting, as the reader of the command
 * line differs.
 */
#include "cli_run.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include <cstdlib>

#include "test_support.h"

namespace medora::testing {

namespace {

#if defined(_WIN32)

std::wstring wide(const std::string& text) {
    // MultiByteToWideChar fails for a length of 0, so empty text returns early.
    if (text.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// One argument as CommandLineToArgvW reads it back: in quotes, a quote escaped by a
// backslash, and the backslashes before a quote (or the closing one) doubled.
std::wstring quoted(const std::wstring& arg) {
    std::wstring q = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // For a\"b the one backslash becomes three before the quote; before other characters the
        // count is unchanged.
        q.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        q += c;
    }
    q.append(backslashes * 2, L'\\');
    return q + L"\"";
}

HANDLE inheritableFile(const std::string& path) {
    // TRUE makes the handle inheritable; without it the child could not write to it.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

#else

std::string quoted(const std::string& s) {
    std::string q = "'";
    // Nothing can be escaped inside single quotes, so the quote is closed and reopened: it's
    // becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

#endif

}  // namespace

CliRun runCli(const std::string& dataDir, const std::vector<std::string>& args) {
    TempDir streams;
#if defined(_WIN32)
    std::wstring command = quoted(wide(MEDORA_CLI_PATH)) + L" --data-dir " + quoted(wide(dataDir));
    for (const std::string& a : args) command += L" " + quoted(wide(a));
    HANDLE out = inheritableFile(streams.file("out"));
    HANDLE err = inheritableFile(streams.file("err"));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // Stays -1 if the process does not start.
    int code = -1;
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD exitCode = 0;
        if (GetExitCodeProcess(process.hProcess, &exitCode)) code = static_cast<int>(exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // Closed before reading, as an open that does not share writing fails while a write handle
    // exists.
    CloseHandle(out);
    CloseHandle(err);
    return {code, streams.read("out"), streams.read("err")};
#else
    std::string command = quoted(MEDORA_CLI_PATH) + " --data-dir " + quoted(dataDir);
    for (const std::string& a : args) command += " " + quoted(a);
    command += " >" + quoted(streams.file("out")) + " 2>" + quoted(streams.file("err"));
    const int status = std::system(command.c_str());
    // A shell that cannot find the program exits with 127, so that case gives 127, not -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, streams.read("out"), streams.read("err")};
#endif
}

}  // namespace medora::testing
