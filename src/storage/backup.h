#pragma once
// The backup file: one compact JSON object with the settings, the counters and every table,
// tagged "tessory-" + app id + "-backup". Restoring builds a new store apart from the current
// one and swaps it in only after the whole file was read.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/date.h"
#include "core/definition.h"

namespace medora {

class AppController;
class Clock;
class FileDialogs;
class RecordStore;

constexpr size_t kMaxBackupBytes = 15728640;

std::string backupFormatTag(const AppDefinition& def);
std::string buildBackupJson(const AppDefinition& def, const RecordStore& store);
std::string backupFileName(const AppDefinition& def, const Date& today);

// Throws UserError with the sentence to show; nothing of the current data is touched.
std::unique_ptr<RecordStore> readBackup(const AppDefinition& def, const Clock& clock,
                                        std::string_view bytes);

// Builds the backup and hands it to the save dialog. False when the user cancelled.
bool saveBackup(AppController& app, FileDialogs& dialogs);
// Replaces the store with the backup's contents and writes every file. False when the user
// cancelled; throws UserError when the file is refused.
bool restoreBackup(AppController& app, FileDialogs& dialogs);
// The same from bytes already chosen; size, when known, is checked before reading.
void restoreBackupBytes(AppController& app, std::string_view bytes);

}  // namespace medora
