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

constexpr size_t kMaxBackupBytes = 15728640;

std::string backupFormatTag(const AppDefinition& def);
std::string buildBackupJson(const AppDefinition& def, const RecordStore& store);

// Throws UserError with the sentence to show.
std::unique_ptr<RecordStore> readBackup(const AppDefinition& def, const Clock& clock,
                                        std::string_view bytes);

}  // namespace medora
