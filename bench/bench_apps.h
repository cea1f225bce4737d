#pragma once
// Controllers for the benchmark programs: over a real data folder, or over no storage at all
// when only the work in memory is measured.

#include <memory>
#include <string>

#include "app/app_controller.h"
#include "platform/inline_scheduler.h"
#include "platform/posix/posix_file_system.h"
#include "platform/system_clock.h"
#include "store/json_folder_backend.h"

namespace medora::bench {

inline PosixFileSystem& benchFiles() {
    static PosixFileSystem files;
    return files;
}

inline std::unique_ptr<AppController> folderApp(AppDefinition def, const Clock& clock,
                                                Scheduler& scheduler, const std::string& folder) {
    auto backend = std::make_unique<JsonFolderBackend>(benchFiles(), def.id, folder);
    return std::make_unique<AppController>(std::move(def), clock, scheduler, std::move(backend));
}

// Keeps everything in memory: loads nothing, saves nothing.
class NoStorage : public StorageBackend {
public:
    void load(RecordStore&, const std::vector<std::string>&) override {}
    SaveOutcome save(const ChangeSet&, const RecordStore&) override { return {}; }
};

inline std::unique_ptr<AppController> memoryApp(AppDefinition def, const Clock& clock,
                                                Scheduler& scheduler) {
    return std::make_unique<AppController>(std::move(def), clock, scheduler,
                                           std::make_unique<NoStorage>());
}

}  // namespace medora::bench
