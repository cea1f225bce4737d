#pragma once
// The storage backend as the window sees it: loading happens before the controller asks (off
// the GUI thread, see preload), and saves are handed to one background writer in the order
// they were made, so the window never waits on the disk. A save that fails is reported on the
// GUI thread; the inner backend writes those names again with the next save.

#include <QThreadPool>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "store/record_store.h"
#include "store/storage_backend.h"

namespace medora::ui {

class DesktopBackend : public StorageBackend {
public:
    explicit DesktopBackend(std::unique_ptr<StorageBackend> inner);
    ~DesktopBackend() override;

    // On a background thread, before the controller's loadAll: reads everything.
    void preload(RecordStore fresh, const std::vector<std::string>& tables);
    // Hands over what preload read (on the GUI thread, inside loadAll).
    void load(RecordStore& into, const std::vector<std::string>& tables) override;
    SaveOutcome save(const ChangeSet& changes, const RecordStore& snapshot) override;
    // What preload had to report; the writer never changes it.
    std::vector<StorageNotice> notices() const override { return inner_->notices(); }
    // Waits until every save handed over is written.
    void flush();

    // Called on the GUI thread when a background save could not write everything.
    std::function<void(const SaveOutcome&)> onSaveFailed;

private:
    std::unique_ptr<StorageBackend> inner_;
    std::mutex mutex_;
    std::optional<RecordStore> preloaded_;
    // Gone with the backend, so a late failure report finds nothing to call.
    std::shared_ptr<int> alive_ = std::make_shared<int>();
    QThreadPool writer_;
};

}  // namespace medora::ui
