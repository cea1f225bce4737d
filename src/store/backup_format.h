#pragma once
// The backup file: one compact JSON object with the settings, the counters and every table,
// tagged "tessory-" + app id + "-backup". Reading builds a new store apart from the current one.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "model/definition.h"

namespace medora {

class Clock;
class RecordStore;

// The largest backup restore reads: every file saveBackup puts in it (the settings, the
// counters and each table) may be as large as a data file, plus the frame around them.
size_t maxBackupBytes(const AppDefinition& def);
// "The file is larger than 57 MB." for that limit.
std::string backupTooLargeMessage(const AppDefinition& def);

std::string backupFormatTag(const AppDefinition& def);
std::string buildBackupJson(const AppDefinition& def, const RecordStore& store);

// Throws UserError with the sentence to show. A leading UTF-8 byte-order mark is skipped.
std::unique_ptr<RecordStore> readBackup(const AppDefinition& def, const Clock& clock,
                                        std::string_view bytes);

}  // namespace medora
