#pragma once
// Where the store lives between runs. The AppController loads through it at start-up; for every
// change it first asks whether the storage would refuse it (refusal, before the change goes
// live), then hands it the ChangeSet with the store as it stands after the change; the backend
// decides what to write. Today's backend is the JSON data folder; a database backend plugs in
// here. A backend may write in the background: its save then answers `pending`, and the
// outcome reaches onWritten on the owner thread later.

#include <functional>
#include <string>
#include <vector>

#include "l10n/translate.h"
#include "store/change_set.h"

namespace medora {

class RecordStore;

// Something loading found that the user must hear of: a file kept aside because it could not
// be read, records that could not be read. The desktop shows each until it is dismissed; the
// CLI prints them on stderr.
struct StorageNotice {
    // The English sentence and its values; translated when shown, since the notice may be
    // made before the user's language is known and may outlive a change of language.
    const char* sentence = "";
    Placeholders values;
    std::string file;  // the file kept aside (or to be kept aside)
    // The table that started empty because its file could not be read; sync must not take
    // its absent records for deletions. Empty for every other notice.
    std::string emptiedTable;

    std::string message() const { return translate(sentence, values); }
};

// What a save could not write. A save is all or nothing: either every changed file was
// replaced or none was.
struct SaveOutcome {
    std::vector<std::string> unsaved;  // tables, "settings" or "counters"; retried next save
    std::string detail;                // the system's reason, for diagnostics
    // Set when the change can never be stored as it stands (a table over the size limit): the
    // sentence for the user. Nothing was written and the names are not retried.
    std::string refusal;
    // The disk refused the renames after the journal was on disk, and finishing the journal at
    // once failed too: the change is stored and the next save or start puts the new files in
    // place. Such a save is ok(); `detail` holds the reason.
    bool committed = false;
    // The write goes on in the background; how it ends reaches StorageBackend::onWritten.
    bool pending = false;
    bool refused() const { return !refusal.empty(); }
    bool ok() const { return unsaved.empty() && refusal.empty(); }
};

class StorageBackend {
public:
    virtual ~StorageBackend() = default;
    // Fills an empty store with everything stored, for these tables. What cannot be read
    // starts empty, and is reported in notices().
    virtual void load(RecordStore& into, const std::vector<std::string>& tables) = 0;
    // Readies the checks of refusal() for a store that has just been loaded, so that the first
    // change costs no more than the next. May run off the owner thread, before the store is
    // live.
    virtual void prepareChecks(const RecordStore&) {}
    // What the storage would refuse of `after`, made from the live store `before`: the sentence
    // for the user, or empty. Asked on the owner thread before the change goes live; an empty
    // answer means the change will be saved (and the backend may count on it).
    virtual std::string refusal(const ChangeSet&, const RecordStore& /*before*/,
                                const RecordStore& /*after*/) {
        return {};
    }
    virtual SaveOutcome save(const ChangeSet& changes, const RecordStore& snapshot) = 0;
    // Set by the owner of the backend: how a save that answered `pending` ended, on the
    // owner thread, in the order of the saves.
    std::function<void(const SaveOutcome&)> onWritten;
    // What the last load found and the user must hear of.
    virtual std::vector<StorageNotice> notices() const { return {}; }
};

}  // namespace medora
