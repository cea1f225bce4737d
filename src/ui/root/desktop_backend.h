#pragma once
// The storage backend as the window sees it: loading happens before the controller asks (off
// the GUI thread, see preload), and saves are handed to one background writer in the order
// they were made, so the window never waits on the disk. What a save would refuse (a file
// over the limit, one that could not be moved aside) is answered on the spot by the inner
// backend's refusal(), before the change goes live, at the cost of the changed records. How
// each background write ended reaches onWritten on the GUI thread; the inner backend writes
// failed names again with the next save.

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

    // On a background thread, before the controller's loadAll: reads everything and readies
    // the refusal checks. Throws what loading throws (a folder that cannot be made or read).
    void preload(RecordStore fresh, const std::vector<std::string>& tables);
    // Hands over what preload read (on the GUI thread, inside loadAll).
    void load(RecordStore& into, const std::vector<std::string>& tables) override;
    std::string refusal(const ChangeSet& changes, const RecordStore& before,
                        const RecordStore& after) override {
        return inner_->refusal(changes, before, after);
    }
    // Answers `pending` at once; the write follows in the background.
    SaveOutcome save(const ChangeSet& changes, const RecordStore& snapshot) override;
    // What preload had to report; the writer never changes it.
    std::vector<StorageNotice> notices() const override { return inner_->notices(); }
    // Whether a write handed over has not yet reported how it ended (GUI thread).
    bool writing() const { return inFlight_ > 0; }
    // Waits until every save handed over is written; its outcome is then posted to the GUI
    // thread. For the end of the run and for tests.
    void flush();
    // Called on the GUI thread when the last write handed over has reported, after onWritten.
    std::function<void()> onIdle;

private:
    std::unique_ptr<StorageBackend> inner_;
    std::mutex mutex_;
    std::optional<RecordStore> preloaded_;
    int inFlight_ = 0;
    // Gone with the backend, so a late outcome finds nothing to call.
    std::shared_ptr<int> alive_ = std::make_shared<int>();
    QThreadPool writer_;
};

}  // namespace medora::ui
