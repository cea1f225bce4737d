#include "app/backup_restore.h"

#include "app/app_controller.h"
#include "app/formatting.h"
#include "base/errors.h"
#include "l10n/translate.h"
#include "platform/clock.h"
#include "platform/file_dialogs.h"
#include "store/backup_format.h"
#include "store/record_store.h"

namespace medora {

std::string backupFileName(const AppDefinition& def, const Date& today) {
    return def.id + "-backup-" + dateKey(today) + ".json";
}

bool saveBackup(AppController& app, FileDialogs& dialogs) {
    std::string bytes = buildBackupJson(app.definition(), app.store());
    return dialogs.saveFile(backupFileName(app.definition(), app.clock().localToday()), bytes)
        .has_value();
}

void restoreBackupBytes(AppController& app, std::string_view bytes) {
    app.replaceAll(readBackup(app.definition(), app.clock(), bytes));
}

bool restoreBackup(AppController& app, FileDialogs& dialogs) {
    std::optional<ChosenFile> file = dialogs.openFile({"json"});
    if (!file) return false;
    if (file->size && *file->size > maxBackupBytes(app.definition()))
        throw UserError(backupTooLargeMessage(app.definition()));
    std::string bytes = file->read();
    restoreBackupBytes(app, bytes);
    return true;
}

}  // namespace medora
