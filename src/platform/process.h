#pragma once
// The running process, its time zone and its terminal, as each operating system offers them.
// Each platform folder (posix/, windows/) defines these, and the program links one of them.

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace medora {

class FileSystem;

// The operating system's FileSystem: PosixFileSystem or WindowsFileSystem.
std::shared_ptr<FileSystem> nativeFileSystem();
// This process's id, to name the holder of a data folder.
int64_t processId();
// The calendar fields of a moment in the user's time zone.
std::tm localCalendar(std::time_t seconds);
// Whether standard input is an interactive terminal (a password can be typed there).
bool standardInputIsTerminal();
// One line from the terminal, not echoed as it is typed, in UTF-8.
std::string readLineWithoutEcho();
// The program's arguments without the program itself, in UTF-8: argv where the system passes
// bytes, the UTF-16 command line on Windows (an argument that is not valid UTF-16 becomes empty).
std::vector<std::string> programArguments(int argc, char** argv);
// Standard output and error pass bytes through unchanged (no CR added before LF on Windows)
// and the Windows console shows them as UTF-8. Call first thing in main.
void prepareStandardStreams();

}  // namespace medora
