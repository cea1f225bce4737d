#pragma once
// The state file and the secure store as the window uses them: reads come from what was read
// once in the background, writes go to the disk or the system's store one after another in the
// background, so the window's thread never waits on either.
//
//   DeferredStateFile file(std::make_unique<DataFolderStateFile>(folder), scheduler);
//   DeferredSecrets secrets(systemStore, scheduler);
//   SyncEngine engine({id, file, secrets, http, url, now});
//   scheduler.runInBackground([&] { secrets.preload({kSyncKeysEntry}); engine.load(); }, ...);

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/scheduler.h"
#include "platform/secure_store.h"
#include "sync/client/sync_engine.h"

namespace medora {

// Work handed to the background one piece at a time, in the order given. Posting happens on
// the owner thread; the queue may be destroyed while a piece runs.
class WriteQueue {
public:
    explicit WriteQueue(Scheduler& scheduler);
    ~WriteQueue();
    // `work` runs in the background after everything posted before it; a failure reaches
    // `failed` on the owner thread with its reason.
    void post(std::function<void()> work, std::function<void(const std::string&)> failed = {});
    // Runs what is still waiting on this thread (the end of the run).
    void drain();

private:
    struct Shared;
    void next();
    Scheduler& scheduler_;
    std::shared_ptr<Shared> shared_;
};

// Only the latest text is written: a write that a newer one overtakes is skipped.
class DeferredStateFile : public SyncStateFile {
public:
    DeferredStateFile(std::unique_ptr<SyncStateFile> file, Scheduler& scheduler);
    std::optional<std::string> read() override { return file_->read(); }
    void write(const std::string& text) override;
    void drain() { queue_.drain(); }
    // Hears a write that failed (on the owner thread).
    std::function<void(const std::string& reason)> onFailure;

private:
    std::shared_ptr<SyncStateFile> file_;
    std::shared_ptr<std::optional<std::string>> latest_ =
        std::make_shared<std::optional<std::string>>();
    std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
    WriteQueue queue_;
};

// Entries are read from the system's store once (preload, in the background) and then served
// from memory; writes reach the store in the background. When the store cannot keep an entry
// (none on this computer, a locked keyring), it stays in memory for this run and
// keptForThisRunOnly says so.
class DeferredSecrets : public SecureStore {
public:
    DeferredSecrets(std::shared_ptr<SecureStore> system, Scheduler& scheduler);
    // Any thread, before the owner thread uses the entries.
    void preload(const std::vector<std::string_view>& keys);
    // The device id, made and kept when missing (any thread, with preload).
    void preloadDeviceId();
    std::optional<std::string> get(std::string_view key) override;
    void set(std::string_view key, std::string_view value) override;
    void remove(std::string_view key) override;
    bool keptForThisRunOnly() const { return *memoryOnly_; }
    void drain() { queue_.drain(); }
    // Hears that an entry could not be kept (on the owner thread).
    std::function<void()> onMemoryOnly;

private:
    void write(std::string_view key, std::optional<std::string> value);

    std::shared_ptr<SecureStore> system_;
    std::mutex mutex_;
    std::map<std::string, std::optional<std::string>, std::less<>> entries_;
    std::shared_ptr<bool> memoryOnly_ = std::make_shared<bool>(false);
    WriteQueue queue_;
};

}  // namespace medora
