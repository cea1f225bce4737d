#pragma once
// Sentences of the storage layer for the user, passed to translate() where they are filled.
// Several layers show the same sentence, so they are kept in one place.

#include "l10n/translate.h"

namespace medora::storage_texts {

constexpr const char* kFolderInUse = translatable(
    "The data folder is in use by {holder}. Close it and try again; nothing was changed.");
constexpr const char* kUnreadableKeptAside = translatable(
    "The file {file} could not be read ({reason}). It was kept as {aside}, and {what} start "
    "empty.");
constexpr const char* kUnreadableNotMoved = translatable(
    "The file {file} could not be read ({reason}) and could not be moved aside; {what} will "
    "not be saved until it is.");
constexpr const char* kDroppedRecords = translatable(
    "{n} records of {file} could not be read (no id, or an id used twice). The file is kept as "
    "{aside} before it is next saved.");
constexpr const char* kTableFull =
    translatable("The {what} file would be larger than 33,554,432 bytes, so nothing was saved.");
constexpr const char* kNothingSaved =
    translatable("Could not save your changes to disk. Nothing was saved.");
constexpr const char* kRestoreNotWritten = translatable(
    "The backup could not be written to the data folder ({detail}). Nothing was changed.");
constexpr const char* kBackupTooLarge = translatable("The file is larger than {n} MB.");
constexpr const char* kCounterAtLimit = translatable(
    "The numbers of {what} have reached the largest number that can be stored; no further "
    "number can be given.");
constexpr const char* kInvalidText = translatable(
    "A text of {what} is not valid UTF-8, so nothing was saved. Enter it again as plain text.");

}  // namespace medora::storage_texts
