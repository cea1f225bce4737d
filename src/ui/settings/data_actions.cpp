#include "ui/settings/data_actions.h"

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
#include "ui/common/page_host.h"

namespace medora::ui {

namespace {

// Keeps the records as they stand, then puts the restored store in their place. A change
// made while the restore point was written is in neither, so then the point is made again.
void keepThenReplace(PageHost& host, std::shared_ptr<std::unique_ptr<RecordStore>> restored) {
    AppController& app = host.controller();
    RestorePoints* points = host.restorePoints();
    if (!points) return;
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
            app.removeListener(listener);
            if (!error->empty()) return host.showMessage(*error);
            if (*changed) return keepThenReplace(host, restored);
            try {
                app.replaceAll(std::move(*restored));
            } catch (const UserError& e) {
                return host.showMessage(e.what());
            }
            host.showMessage(restoredMessage(*kept));
        });
}

}  // namespace

void startSaveBackup(PageHost& host) {
    FileDialogs* dialogs = host.fileDialogs();
    if (!dialogs) return;
    AppController& app = host.controller();
    std::optional<SaveTarget> target;
    try {
        target =
            dialogs->chooseSaveTarget(backupFileName(app.definition(), app.clock().localToday()));
    } catch (const std::exception& e) {
        return host.showMessage(e.what());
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
                host.showMessage(translate("Cannot write the file {name}.", {{"name", path}}) +
                                 " " + *error);
        });
}

void startRestoreBackup(PageHost& host) {
    FileDialogs* dialogs = host.fileDialogs();
    if (!dialogs) return;
    AppController& app = host.controller();
    std::optional<ChosenFile> file;
    try {
        file = dialogs->openFile({"json"});
    } catch (const std::exception& e) {
        return host.showMessage(e.what());
    }
    if (!file) return;
    // Refused before anything is read.
    if (file->size && *file->size > maxBackupBytes(app.definition()))
        return host.showMessage(backupTooLargeMessage(app.definition()));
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
            if (!error->empty()) return host.showMessage(*error);
            keepThenReplace(host, restored);
        });
}

void startAddSampleData(PageHost& host) {
    try {
        host.controller().loadSampleData();
    } catch (const UserError& e) {
        host.showMessage(e.what());
    }
}

}  // namespace medora::ui
