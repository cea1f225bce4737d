/*
 * Answers the process, time zone and terminal questions of process.h with POSIX calls.
 */
#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "platform/posix/posix_file_system.h"
#include "platform/process.h"

namespace medora {

std::shared_ptr<FileSystem> nativeFileSystem() {
    return std::make_shared<PosixFileSystem>();
}

int64_t processId() {
    return static_cast<int64_t>(::getpid());
}

std::tm localCalendar(std::time_t seconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

bool standardInputIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

std::string readLineWithoutEcho() {
    termios old{};
    // tcgetattr fails when input is a pipe or file; the line is then read with the terminal
    // settings left alone.
    const bool terminal = tcgetattr(STDIN_FILENO, &old) == 0;
    if (terminal) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also discards input typed but not yet read, so earlier keystrokes do not end
        // up in the line.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    return line;
}

std::vector<std::string> programArguments(int argc, char** argv) {
    // argc can be 0, and argv + 1 would then lie past argv + argc.
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void prepareStandardStreams() {}

}  // namespace medora
