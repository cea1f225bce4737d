#pragma once
// Saving a backup through the save dialog, and restoring one: the backup is read into a store
// of its own and takes the current store's place only once the whole file was read.

#include <string>
#include <string_view>

#include "base/date.h"
#include "model/definition.h"

namespace medora {

class AppController;
class FileDialogs;

std::string backupFileName(const AppDefinition& def, const Date& today);
// Builds the backup and hands it to the save dialog. False when the user cancelled.
bool saveBackup(AppController& app, FileDialogs& dialogs);
// Replaces the store with the backup's contents and writes every file. False when the user
// cancelled; throws UserError when the file is refused.
bool restoreBackup(AppController& app, FileDialogs& dialogs);
// The same from bytes already chosen.
void restoreBackupBytes(AppController& app, std::string_view bytes);

}  // namespace medora
