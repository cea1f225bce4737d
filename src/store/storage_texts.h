/*
 * Defines the storage sentences as compile-time constants, each marked with translatable() and
 * turned into the user's language only when translate() is called. Names in braces are
 * placeholders that the caller fills by name, as RecordStore::nextNumber does with "what" for
 * kCounterAtLimit. Renaming one therefore means changing its callers too. Long sentences are split
 * into adjacent literals that the compiler joins, so the space at the end of a piece is part of
 * the text.
 */
#pragma once
// Sentences of the storage layer for the user, passed to translate() where they are filled.
// Several layers show the same sentence, so they are kept in one place.

#include "l10n/translate.h"

namespace medora::storage_texts {

constexpr const char* kFolderInUse = translatable(
    "The data folder is in use by {holder}. Close it and try again; nothing was changed.");
// The sentence goes on with "start empty", so {what} has to be a plural, such as the name of a
// table's records.
constexpr const char* kUnreadableKeptAside = translatable(
    "The file {file} could not be read ({reason}). It was kept as {aside}, and {what} start "
    "empty.");
// Here the unreadable file is still in its place, which is why saving is held back instead of
// starting afresh.
constexpr const char* kUnreadableNotMoved = translatable(
    "The file {file} could not be read ({reason}) and could not be moved aside; {what} will "
    "not be saved until it is.");
constexpr const char* kDroppedRecords = translatable(
    "{n} records of {file} could not be read (no id, or an id used twice). The file is kept as "
    "{aside} before it is next saved.");
// The limit is 32 × 1024 × 1024 bytes, written into the sentence itself and not filled in, so a
// changed limit needs a changed text.
constexpr const char* kTableFull =
    translatable("The {what} file would be larger than 33,554,432 bytes, so nothing was saved.");
constexpr const char* kBlockedFile = translatable(
    "Nothing was saved: the file {file} could not be read and could not be moved aside, so "
    "{what} cannot be written until it is.");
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

// Nothing is changed and the user is asked to retry, whereas kUnreadableLeft goes on with the data
// shown empty.
constexpr const char* kReadRefused = translatable(
    "The file {file} cannot be read now ({reason}). Nothing was changed; make it readable and "
    "try again.");
constexpr const char* kUnreadableLeft = translatable(
    "The file {file} could not be read ({reason}). It was left as it is, and {what} are shown "
    "empty.");
constexpr const char* kNotAFile = translatable(
    "{file} is a folder or a link where Medora keeps a file of its own, so the data folder "
    "cannot be used. Move it away and try again.");
constexpr const char* kFolderKeptChanging =
    translatable("The data folder kept changing while it was read. Try again.");
constexpr const char* kSavedFinishing =
    translatable("Saved; finishing on the next start ({detail}).");
constexpr const char* kBackupIncomplete =
    translatable("No backup was written: {file} could not be read.");
constexpr const char* kTargetInDataFolder = translatable(
    "{file} is inside the data folder. Choose a place outside it; nothing was written.");
// This and the next two turn down the whole backup over one bad part, unlike kDroppedRecords,
// which reports only the records that could not be read.
constexpr const char* kBackupTableMissing = translatable(
    "The backup file is not whole: it holds no list of records for {table}. Nothing was "
    "changed.");
constexpr const char* kBackupRecordWithoutId = translatable(
    "The backup file is not whole: an entry of {table} is not a record with an id. Nothing was "
    "changed.");
constexpr const char* kBackupIdTwice = translatable(
    "The backup file is not whole: the id {id} is used twice in {table}. Nothing was changed.");
constexpr const char* kControlCharacter = translatable(
    "A text of {what} holds a control character, so nothing was saved. Enter it again as plain "
    "text.");

}  // namespace medora::storage_texts
