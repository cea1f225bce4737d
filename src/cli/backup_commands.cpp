/*
 * Adds the backup and restore commands to the command table. Each takes exactly one argument,
 * wraps it in a PathDialogs that stands in for the file window, and hands that to the app's own
 * backup code. backup is marked read-only, so main.cpp runs it without the folder's lock; restore
 * is not, so it holds the lock until it ends.
 */
#include <iostream>

#include "app/app_controller.h"
#include "app/backup_restore.h"
#include "app/restore_points.h"
#include "base/errors.h"
#include "cli/cli.h"
#include "cli/path_dialogs.h"
#include "l10n/translate.h"
#include "platform/file_dialogs.h"
#include "platform/file_system.h"
#include "store/backup_format.h"

namespace medora {

namespace {

// Zero or several arguments throw before a dialog exists, so main.cpp prints the usage and exits
// with 2.
std::string onlyArgument(const CliContext& ctx) {
    if (ctx.args.size() != 1) throw UsageError{"expects one FILE"};
    return ctx.args.front();
}

}  // namespace

void addBackupCommands(CliCommands& commands) {
    commands.push_back({"backup", "FILE", "Save a backup of all records, settings and counters",
                        [](CliContext& ctx) {
                            PathDialogs dialogs(ctx.files, onlyArgument(ctx));
                            // Set before saveBackup is handed the dialogs.
                            dialogs.keepOutOf(ctx.dataFolder);
                            saveBackup(ctx.app, dialogs);
                            return 0;
                        },
                        true});
    commands.push_back({"restore", "FILE", "Replace all data with the contents of a backup file",
                        [](CliContext& ctx) {
                            const AppDefinition& def = ctx.app.definition();
                            PathDialogs dialogs(ctx.files, onlyArgument(ctx), maxBackupBytes(def),
                                                backupTooLargeMessage(def));
                            // The records as they stood go to a restore point first. Printed
                            // only once every file is on disk: a restore that could not be
                            // written throws and changes nothing.
                            RestorePoints points(ctx.files, ctx.dataFolder);
                            // Without a message nothing is printed, and the command still returns
                            // 0.
                            if (auto message = restoreBackupKeepingPoint(ctx.app, dialogs, points))
                                ctx.out << *message << "\n";
                            return 0;
                        }});
}

}  // namespace medora
