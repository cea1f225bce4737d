#include <iostream>

#include "cli/cli.h"
#include "core/app_controller.h"
#include "core/errors.h"
#include "l10n/translate.h"
#include "platform/file_dialogs.h"
#include "platform/file_system.h"
#include "storage/backup.h"

namespace medora {

namespace {

// Answers the file chooser with the path given on the command line.
class PathDialogs : public FileDialogs {
public:
    explicit PathDialogs(std::string path) : path_(std::move(path)) {}

    std::optional<ChosenFile> openFile(const std::vector<std::string>&) override {
        std::string path = path_;
        ChosenFile file;
        file.name = path;
        file.size = fileSize(path);
        if (!file.size) throw UserError(translate("Cannot read the file {name}.", {{"name", path}}));
        file.read = [path] {
            ReadResult r = readFileLimited(path, kMaxBackupBytes);
            if (r.status == ReadStatus::TooLarge) throw UserError(translate("The file is larger than 15 MB."));
            if (r.status != ReadStatus::Ok)
                throw UserError(translate("Cannot read the file {name}.", {{"name", path}}));
            return std::move(r.bytes);
        };
        return file;
    }

    std::optional<std::string> saveFile(const std::string&, const std::string& bytes) override {
        try {
            writeFileDurably(path_, bytes);
        } catch (const WriteError& e) {
            throw UserError(translate("Cannot write the file {name}.", {{"name", path_}}));
        }
        return path_;
    }

private:
    std::string path_;
};

std::string onlyArgument(const CliContext& ctx) {
    if (ctx.args.size() != 1) throw UsageError{"expects one FILE"};
    return ctx.args.front();
}

}  // namespace

void addBackupCommands(CliCommands& commands) {
    commands.push_back({"backup", "FILE", "Save a backup of all records, settings and counters",
                        [](CliContext& ctx) {
                            PathDialogs dialogs(onlyArgument(ctx));
                            saveBackup(ctx.app, dialogs);
                            return 0;
                        }});
    commands.push_back({"restore", "FILE", "Replace all data with the contents of a backup file",
                        [](CliContext& ctx) {
                            PathDialogs dialogs(onlyArgument(ctx));
                            if (restoreBackup(ctx.app, dialogs))
                                ctx.out << translate("Backup restored.") << "\n";
                            return 0;
                        }});
}

}  // namespace medora
