#pragma once
// Where the store lives between runs. The AppController loads through it at start-up and hands
// it every ChangeSet with the store as it stands after the change; the backend decides what to
// write. Today's backend is the JSON data folder; a database backend plugs in here.

#include <string>
#include <vector>

#include "store/change_set.h"

namespace medora {

class RecordStore;

// What a save could not write. The backend keeps those names and writes them again with the
// next save.
struct SaveOutcome {
    std::vector<std::string> unsaved;  // tables, "settings" or "counters"
    std::string detail;                // the system's reason, for diagnostics
    bool ok() const { return unsaved.empty(); }
};

class StorageBackend {
public:
    virtual ~StorageBackend() = default;
    // Fills an empty store with everything stored, for these tables. What cannot be read
    // starts empty.
    virtual void load(RecordStore& into, const std::vector<std::string>& tables) = 0;
    virtual SaveOutcome save(const ChangeSet& changes, const RecordStore& snapshot) = 0;
};

}  // namespace medora
