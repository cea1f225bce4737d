#pragma once
// Restore points: before a restore replaces the store, the records as they stand are written
// as an ordinary backup file into "restore-points" inside the data folder, so one wrong click
// on "Restore backup" can be undone by restoring that file. The newest five are kept.
//
//   RestorePoints points(files, dataFolderPath);
//   std::string kept = points.keep(app.definition(), app.store(), app.clock().nowMicros());

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "l10n/translate.h"
#include "model/definition.h"

namespace medora {

class AppController;
class FileDialogs;
class FileSystem;
class RecordStore;

inline constexpr const char* kRestoredKeepingPoint =
    translatable("Backup restored. Your records from before are kept in {file}.");
inline constexpr const char* kRestorePointFailed = translatable(
    "Nothing was restored: your current records could not be kept as a restore point first.");

class RestorePoints {
public:
    static constexpr size_t kKept = 5;
    static constexpr const char* kFolderName = "restore-points";

    RestorePoints(FileSystem& files, std::string dataFolder);

    const std::string& folder() const { return folder_; }
    // Writes `store` as a backup file named after the app and the UTC time, then removes the
    // oldest restore points beyond the newest five. Returns the new file's path. Safe on any
    // thread for a snapshot. Throws UserError (kRestorePointFailed and the reason) when the
    // file cannot be written; nothing is removed then.
    std::string keep(const AppDefinition& def, const RecordStore& store, int64_t nowMicros);
    // The restore points of this app, oldest first.
    std::vector<std::string> list(const AppDefinition& def);

private:
    FileSystem& files_;
    std::string folder_;
};

// restoreBackup with a restore point: the chosen file is read and checked whole, then the
// current store is kept, then replaced. Nothing when the user cancelled; otherwise the
// sentence to show, translated. Throws UserError for a refused file or a restore point that
// could not be written; the data is unchanged then.
std::optional<std::string> restoreBackupKeepingPoint(AppController& app, FileDialogs& dialogs,
                                                     RestorePoints& points);

// The translated success sentence naming the restore point.
std::string restoredMessage(const std::string& restorePoint);

}  // namespace medora
