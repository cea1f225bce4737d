#pragma once
// The store as JSON files in the data folder: "settings.json", "counters.json" and one file per
// table, each written whole when it changed (see DataFolder for names, limits and atomicity).

#include <optional>
#include <string>
#include <vector>

#include "store/data_folder.h"
#include "store/storage_backend.h"

namespace medora {

class JsonFolderBackend : public StorageBackend {
public:
    JsonFolderBackend(FileSystem& files, std::string appId,
                      std::optional<std::string> explicitFolder = {});

    void load(RecordStore& into, const std::vector<std::string>& tables) override;
    SaveOutcome save(const ChangeSet& changes, const RecordStore& snapshot) override;

    DataFolder& folder() { return folder_; }

private:
    void write(const std::string& name, const RecordStore& snapshot);

    DataFolder folder_;
    // Names a save could not write; the next save writes them too.
    std::vector<std::string> pending_;
};

}  // namespace medora
