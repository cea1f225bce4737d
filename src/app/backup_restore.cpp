#include "app/backup_restore.h"

#include <string_view>

#include "app/app_controller.h"
#include "app/formatting.h"
#include "base/errors.h"
#include "l10n/translate.h"
#include "platform/clock.h"
#include "platform/file_dialogs.h"
#include "store/backup_format.h"
#include "store/record_store.h"
#include "store/storage_texts.h"

namespace medora {

std::string backupFileName(const AppDefinition& def, const Date& today) {
    return def.id + "-backup-" + dateKey(today) + ".json";
}

bool saveBackup(AppController& app, FileDialogs& dialogs) {
    // A backup without a file that could not be read would be taken for a whole one.
    // Sentences are compared as text: the same literal may sit at two addresses.
    for (const StorageNotice& notice : app.storageNotices())
        if (std::string_view sentence = notice.sentence;
            sentence == storage_texts::kUnreadableKeptAside ||
            sentence == storage_texts::kUnreadableNotMoved ||
            sentence == storage_texts::kUnreadableLeft) {
            std::string file = notice.file;
            for (const auto& [key, value] : notice.values)
                if (key == "file") file = value;
            throw UserError(translate(storage_texts::kBackupIncomplete, {{"file", file}}));
        }
    std::string bytes = buildBackupJson(app.definition(), app.store());
    return dialogs.saveFile(backupFileName(app.definition(), app.clock().localToday()), bytes)
        .has_value();
}

void restoreBackupBytes(AppController& app, std::string_view bytes) {
    std::unique_ptr<RecordStore> restored = readBackup(app.definition(), app.clock(), bytes);
    // Numbers given since the backup was made may be on paper already: numbering goes on from
    // the higher of the two counters, so none is given twice.
    for (const auto& [table, value] : app.store().counters())
        if (auto now = app.store().counter(table.str());
            now && restored->counter(table.str()) < now)
            restored->setCounter(table.str(), *now);
    restored->takeChanges();
    app.replaceAll(std::move(restored));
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
