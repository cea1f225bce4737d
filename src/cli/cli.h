#pragma once
// The command table of medora-cli. Each group of commands lives in its own file and adds its
// entries in main.cpp.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace medora {

class AppController;
class FileSystem;

struct CliContext {
    AppController& app;
    FileSystem& files;
    std::vector<std::string> args;  // after the command name
    std::ostream& out;
    std::ostream& err;
    // The data folder, which files the commands write (backups, exports) must stay out of.
    std::string dataFolder = {};
};

// Thrown for wrong usage of a command: usage is printed and the exit code is 2.
struct UsageError {
    std::string message;
};

struct CliCommand {
    std::string name;
    std::string usage;  // arguments after the name, e.g. "FILE"
    std::string help;   // one line
    std::function<int(CliContext&)> run;
    // Only reads the data folder: runs without its lock (beside the open window, on a
    // read-only copy) and changes no file there.
    bool readOnly = false;
};

using CliCommands = std::vector<CliCommand>;

void addBackupCommands(CliCommands& commands);
// settings, settings set KEY=VALUE ...
void addSettingsCommands(CliCommands& commands);
void addLabCommands(CliCommands& commands);
void addRecordCommands(CliCommands& commands);
// sync enable|now|off|status
void addSyncCommands(CliCommands& commands);
// import and export; report --csv is an option of the report command.
void addTransferCommands(CliCommands& commands);
// Writes the report with this title (any letter case) as CSV to file ("-": ctx.out).
int writeReportCsv(CliContext& ctx, const std::string& title, const std::string& file);

// print; report --pdf is an option of the report command.
void addPrintCommands(CliCommands& commands);
// Writes the printout of the report with this title as PDF to file ("-": ctx.out).
int writeReportPdf(CliContext& ctx, const std::string& title, const std::string& file);

// Split "key=value"; UsageError when there is no "=".
std::pair<std::string, std::string> splitAssignment(const std::string& arg);

}  // namespace medora
