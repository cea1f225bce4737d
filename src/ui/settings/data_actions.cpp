/*
 * Carries out the backup, restore and sample data actions and reports to the message bar. Backup
 * and restore open a dialog first, then give the scheduler a job and a finishing step that share
 * results through shared pointers. The job turns an exception into text, and the finishing step
 * takes an empty text as success. A restore runs two such rounds, one to read the file and one to
 * keep the current records, and touches the live store only at the very end.
 */
#include "ui/settings/data_actions.h"

#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "app/app_controller.h"
#include "app/backup_restore.h"
#include "app/restore_points.h"
#include "base/errors.h"
#include "platform/clock.h"
#include "platform/file_dialogs.h"
#include "platform/scheduler.h"
#include "store/backup_format.h"
#include "ui/common/app_context.h"

namespace medora::ui {

namespace {

// Every sentence here arrives in the user's language already.
void say(AppContext& context, const std::string& sentence) {
    context.navigation().showText(QString::fromStdString(sentence));
}

// Keeps the records as they stand, then puts the restored store in their place. A change
// made while the restore point was written is in neither, so then the point is made again.
void keepThenReplace(AppContext& host, std::shared_ptr<std::unique_ptr<RecordStore>> restored) {
    AppController& app = host.controller();
    RestorePoints* points = host.restorePoints();
    if (!points) return;
    // Shared by the listener and the finishing step, since this function has returned long before
    // either of them runs.
    auto changed = std::make_shared<bool>(false);
    const AppController::ListenerId listener =
        app.addListener([changed](const ChangeSet&) { *changed = true; });
    auto kept = std::make_shared<std::string>();
    auto error = std::make_shared<std::string>();
    host.scheduler().runInBackground(
        [points, def = &app.definition(), snapshot = app.store(), now = app.clock().nowMicros(),
         kept, error] {
            try {
                *kept = points->keep(*def, snapshot, now);
            } catch (const std::exception& e) {
                *error = e.what();
            }
        },
        [&host, restored, changed, listener, kept, error] {
            AppController& app = host.controller();
            // Removed before any of the exits below, so no path leaves it behind. A repeated round
            // adds a listener of its own.
            app.removeListener(listener);
            // Without a restore point the store is not replaced, so the current records stay as
            // they are.
            if (!error->empty()) return say(host, *error);
            // An edit made after the snapshot sets the flag, and the next round's snapshot then
            // contains it. The restored store has not been moved from yet, so it can be handed on
            // as often as needed.
            if (*changed) return keepThenReplace(host, restored);
            try {
                app.replaceAll(std::move(*restored));
            } catch (const UserError& e) {
                return say(host, e.what());
            }
            say(host, restoredMessage(*kept));
        });
}

}  // namespace

void startSaveBackup(AppContext& host) {
    FileDialogs* dialogs = host.fileDialogs();
    if (!dialogs) return;
    AppController& app = host.controller();
    std::optional<SaveTarget> target;
    try {
        target =
            dialogs->chooseSaveTarget(backupFileName(app.definition(), app.clock().localToday()));
    } catch (const std::exception& e) {
        return say(host, e.what());
    }
    if (!target) return;
    auto error = std::make_shared<std::string>();
    host.scheduler().runInBackground(
        [def = &app.definition(), snapshot = app.store(), write = target->write, error] {
            try {
                write(buildBackupJson(*def, snapshot));
            } catch (const std::exception& e) {
                *error = e.what();
            }
        },
        [&host, error, path = target->path] {
            // A saved backup says nothing; a failed one says why.
            if (!error->empty())
                say(host,
                    translate("Cannot write the file {name}.", {{"name", path}}) + " " + *error);
        });
}

void startRestoreBackup(AppContext& host) {
    FileDialogs* dialogs = host.fileDialogs();
    if (!dialogs) return;
    AppController& app = host.controller();
    std::optional<ChosenFile> file;
    try {
        file = dialogs->openFile({"json"});
    } catch (const std::exception& e) {
        return say(host, e.what());
    }
    if (!file) return;
    // Refused before anything is read.
    if (file->size && *file->size > maxBackupBytes(app.definition()))
        return say(host, backupTooLargeMessage(app.definition()));
    // A unique_ptr cannot be copied into two lambdas, so a shared pointer around it lets the job
    // fill in what the finishing step passes on.
    auto restored = std::make_shared<std::unique_ptr<RecordStore>>();
    auto error = std::make_shared<std::string>();
    host.scheduler().runInBackground(
        [read = file->read, def = &app.definition(), clock = &app.clock(), restored, error] {
            try {
                *restored = readBackup(*def, *clock, read());
            } catch (const std::exception& e) {
                *error = e.what();
            }
        },
        [&host, restored, error] {
            if (!error->empty()) return say(host, *error);
            keepThenReplace(host, restored);
        });
}

// Runs within the call itself, with no background job. A UserError becomes a message.
void startAddSampleData(AppContext& host) {
    try {
        host.controller().loadSampleData();
    } catch (const UserError& e) {
        say(host, e.what());
    }
}

}  // namespace medora::ui
