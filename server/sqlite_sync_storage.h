#pragma once
// SyncStorage in one SQLite file (WAL): one writer connection behind a mutex, since SQLite
// admits one writer at a time and queueing here avoids its sleeping busy handler; pushes that
// wait together are written in one transaction (group commit); a pool of
// reader connections that pull from a snapshot while a write is under way; and a thread that
// checkpoints the WAL, so no commit waits for a checkpoint.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sync_storage.h"

namespace medora {

class SqliteConnection;

class SqliteSyncStorage : public SyncStorage {
public:
    // Opens or creates the database; throws std::runtime_error when it cannot.
    explicit SqliteSyncStorage(const std::string& path);
    ~SqliteSyncStorage() override;

    bool addAccount(std::string_view name, const KeyHash& keyHash, int64_t nowMillis) override;
    bool revokeAccount(std::string_view name) override;
    std::optional<int64_t> accountByKeyHash(const KeyHash& keyHash) override;
    std::optional<CloudCopy> cloudCopy(const BusinessRef& business) override;
    InitOutcome initCopy(const BusinessRef& business, const CloudCopy& copy, bool reset,
                         int64_t nowMillis) override;
    std::optional<PullPage> pull(const BusinessRef& business, int64_t since, size_t limit) override;
    std::optional<PushOutcome> push(const BusinessRef& business, std::string_view device,
                                    const std::vector<PushItem>& items, int64_t nowMillis) override;
    int64_t prune(int64_t replacedBeforeMillis) override;

private:
    class ReaderLease;
    struct PushJob;
    void writeGroup(const std::vector<PushJob*>& group);
    std::optional<PushOutcome> pushItems(SqliteConnection& c, const BusinessRef& business,
                                         std::string_view device,
                                         const std::vector<PushItem>& items, int64_t nowMillis);
    std::unique_ptr<SqliteConnection> openConnection();
    void requestCheckpoint();
    void checkpointLoop();

    static constexpr int kCheckpointPages = 1000;
    static constexpr int kRestartPages = 16384;  // 64 MiB of 4 KiB pages

    std::string path_;
    std::mutex writeMutex_;
    std::unique_ptr<SqliteConnection> writer_;
    std::mutex queueMutex_;
    std::condition_variable pushesDone_;
    std::vector<PushJob*> pushQueue_;
    bool leading_ = false;
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<SqliteConnection>> idleReaders_;
    std::unique_ptr<SqliteConnection> checkpointer_;
    std::mutex checkpointMutex_;
    std::condition_variable checkpointWanted_;
    bool checkpointDue_ = false;
    std::atomic<int> checkpointedPages_{0};  // the log's length when last checkpointed
    bool stopping_ = false;
    std::thread checkpointThread_;
};

}  // namespace medora
