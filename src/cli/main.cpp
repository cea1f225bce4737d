// medora-cli: the records engine without a window, for scripts and for reading the data.

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_controller.h"
#include "base/errors.h"
#include "cli/cli.h"
#include "cli/cli_definition.h"
#include "l10n/language.h"
#include "l10n/localization.h"
#include "l10n/translate.h"
#include "platform/file_system.h"
#include "platform/inline_scheduler.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/system_clock.h"
#include "store/data_folder_lock.h"
#include "store/json_folder_backend.h"
#include "store/storage_texts.h"

namespace medora {

std::pair<std::string, std::string> splitAssignment(const std::string& arg) {
    auto eq = arg.find('=');
    if (eq == std::string::npos) throw UsageError{"expected key=value, got \"" + arg + "\""};
    return {arg.substr(0, eq), arg.substr(eq + 1)};
}

namespace {

// What a finished command leaves behind; reachable, so leak checkers do not count it.
AppController* finishedApp = nullptr;

void printUsage(std::ostream& os, const CliCommands& commands) {
    os << "Usage: medora-cli [--data-dir DIR] [--lang CODE] COMMAND [ARGS...]\n\n"
          "Medora's records engine on the command line. Data is read from and written to\n"
          "DIR, else $MEDORA_DATA_DIR, else the per-user data folder.\n\nCommands:\n";
    for (const CliCommand& c : commands) {
        std::string head = "  " + c.name + (c.usage.empty() ? "" : " " + c.usage);
        os << head;
        if (head.size() < 34)
            os << std::string(34 - head.size(), ' ');
        else
            os << "\n" << std::string(34, ' ');
        os << c.help << "\n";
    }
    os << "\nOptions:\n  --data-dir DIR                  use DIR as the data folder\n"
          "  --lang CODE                     print in that interface language:";
    for (const Language& language : languages()) os << " " << language.code;
    os << "\n  --help                          show this text\n";
}

int run(const std::vector<std::string>& argv) {
    const size_t argc = argv.size();
    CliCommands commands;
    addBackupCommands(commands);
    addSettingsCommands(commands);
    addLabCommands(commands);
    addRecordCommands(commands);
    addTransferCommands(commands);
    addPrintCommands(commands);
    addSyncCommands(commands);

    std::optional<std::string> dataDir;
    std::optional<std::string> lang;
    std::vector<std::string> rest;
    for (size_t i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if (rest.empty() && arg == "--data-dir") {
            if (i + 1 >= argc) {
                printUsage(std::cerr, commands);
                return 2;
            }
            dataDir = argv[++i];
        } else if (rest.empty() && arg.rfind("--data-dir=", 0) == 0) {
            dataDir = arg.substr(11);
        } else if (rest.empty() && (arg == "--lang" || arg.rfind("--lang=", 0) == 0)) {
            if (arg == "--lang" && i + 1 >= argc) {
                printUsage(std::cerr, commands);
                return 2;
            }
            lang = arg == "--lang" ? argv[++i] : arg.substr(7);
            if (!findLanguage(*lang)) {
                std::cerr << "medora-cli: unknown language \"" << *lang << "\"\n\n";
                printUsage(std::cerr, commands);
                return 2;
            }
        } else if (rest.empty() && (arg == "--help" || arg == "-h" || arg == "help")) {
            printUsage(std::cout, commands);
            return 0;
        } else {
            rest.push_back(arg);
        }
    }
    if (rest.empty()) {
        printUsage(std::cerr, commands);
        return 2;
    }
    const CliCommand* command = nullptr;
    for (const CliCommand& c : commands)
        if (c.name == rest.front()) command = &c;
    if (!command) {
        std::cerr << "medora-cli: unknown command \"" << rest.front() << "\"\n\n";
        printUsage(std::cerr, commands);
        return 2;
    }

    SystemClock clock;
    InlineScheduler scheduler;
    std::shared_ptr<FileSystem> files = nativeFileSystem();
    if (auto assets = Localization::findAssetsDir(*files)) localization().useAssets(*assets, files);
    try {
        AppDefinition definition = cliDefinition();
        auto backend = std::make_unique<JsonFolderBackend>(*files, definition.id, dataDir);
        JsonFolderBackend& json = *backend;
        // One writer per data folder, held for the whole command. A command that only reads
        // takes a snapshot of the files instead, so it runs beside the window and on a folder
        // it may not write.
        std::unique_ptr<DataFolderLock> lock;
        if (command->readOnly)
            json.setReadOnly(true);
        else
            lock = DataFolderLock::acquire(
                json.folder(), "medora-cli (process " + std::to_string(processId()) + ")");
        // Readying the heap for the whole load at once spares a page fault per small
        // allocation while loading.
        size_t storedBytes = 0;
        for (const TableDef& table : definition.tables)
            storedBytes +=
                files->fileSize(backend->folder().pathOf(table.key + ".json")).value_or(0);
        prepareHeapForBulkLoad(storedBytes);
        auto owned = std::make_unique<AppController>(std::move(definition), clock, scheduler,
                                                     std::move(backend));
        AppController& app = *owned;
        // Without --lang the output stays English, so scripts read the same words everywhere.
        if (lang) app.restoreLanguage = [code = *lang] { localization().setLanguage(code); };
        std::optional<std::string> saveFailure;
        // The process ends with the command, so what a failed save kept in memory is lost.
        app.addSaveFailureListener([&](const SaveFailure& f) {
            saveFailure = translate(storage_texts::kNothingSaved) + " (" + f.detail + ")";
        });
        app.loadAll();
        // What the load freed (the file texts) goes back to the system.
        releaseFreedHeap();
        for (const StorageNotice& notice : app.storageNotices())
            std::cerr << notice.message() << "\n";
        CliContext ctx{app,       *files,    {rest.begin() + 1, rest.end()},
                       std::cout, std::cerr, json.folder().folderPath()};
        int code = command->run(ctx);
        // The process ends with the command: the store is left for the system to reclaim at
        // once rather than freed record by record (a twentieth of an import's time).
        // Called again in one process (as the tests do), the one before is freed.
        delete std::exchange(finishedApp, owned.release());
        if (saveFailure) {
            std::cerr << *saveFailure << "\n";
            return 1;
        }
        // A save whose journal is on disk is stored; what is left of it is finished here, or
        // by the next command or start when the disk still refuses.
        if (!command->readOnly && json.journalPending()) {
            try {
                json.recover();
            } catch (const WriteError& e) {
                std::cerr << translate(storage_texts::kSavedFinishing, {{"detail", e.what()}})
                          << "\n";
            }
        }
        return code;
    } catch (const UsageError& e) {
        std::cerr << "medora-cli " << command->name << ": " << e.message << "\n"
                  << "Usage: medora-cli [--data-dir DIR] " << command->name << " " << command->usage
                  << "\n";
        return 2;
    } catch (const UserError& e) {
        // Refusals raised in English (import errors) are translated here; others already are.
        std::cerr << translate(e.what()) << "\n";
        return 1;
    } catch (const WriteError& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}

}  // namespace
}  // namespace medora

int main(int argc, char** argv) {
    medora::prepareStandardStreams();
    return medora::run(medora::programArguments(argc, argv));
}
