#pragma once
// SyncStorage on PostgreSQL, for a service that runs several server processes on one database.
// Each operation leases a connection from a pool; pushes to one business are serialised by a
// row lock on that business, held until the push commits, so its sequence numbers grow without
// gaps whichever process assigns them. No value is ever spliced into SQL: values travel as query
// parameters or as COPY data.
//
// The schema is created and brought up to date by migrate() alone ("medora-sync-server --db URL
// migrate"); a server refuses to start on a database whose schema is not the one it knows.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sync_storage.h"

namespace medora {

class PgConnection;

class PostgresSyncStorage : public SyncStorage {
public:
    // Connects (a postgresql:// address, as libpq reads it); throws std::runtime_error when it
    // cannot, or when the schema is missing or of another version.
    explicit PostgresSyncStorage(const std::string& url);
    ~PostgresSyncStorage() override;

    static constexpr int kSchemaVersion = 2;
    // Creates or updates the schema, up to toVersion (an older one only to test the upgrade
    // from it); safe while other processes migrate. Returns a sentence of what it did; throws
    // std::runtime_error on failure.
    static std::string migrate(const std::string& url, int toVersion = kSchemaVersion);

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
    class Lease;
    // Connections one process opens at most: one per core (at least two), enough to keep
    // PostgreSQL busy without its backends crowding each other off the processors (on two
    // cores, 32 gave 17,000 items a second, 4 gave 24,000 and 2 gave 30,000); several
    // processes share the database's limit.
    const size_t maxConnections_;
    std::string url_;
    std::mutex poolMutex_;
    std::condition_variable released_;
    size_t open_ = 0;
    std::vector<std::unique_ptr<PgConnection>> idle_;
};

// True for a --db value that names a PostgreSQL database rather than a SQLite file.
bool isPostgresUrl(std::string_view db);

// The storage a --db value names: PostgreSQL for a postgresql:// address, else a SQLite file.
std::unique_ptr<SyncStorage> openSyncStorage(const std::string& db);

}  // namespace medora
