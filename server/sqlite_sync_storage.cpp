#include "sqlite_sync_storage.h"

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <unordered_map>

namespace medora {
namespace {

// How long a statement waits on SQLite's sleeping busy handler for a lock held elsewhere.
constexpr int kBusyMillis = 10000;
// Milliseconds a restart of the log waits at most for the readers of an older snapshot.
constexpr int kRestartTries = 5;

}  // namespace

// One connection and its prepared statements, kept for the connection's life.
class SqliteConnection {
public:
    // The first connection puts the file in WAL mode, which lasts in the file; the others skip
    // that statement, which takes a lock and would make connections opened together wait on
    // SQLite's sleeping busy handler.
    SqliteConnection(const std::string& path, bool first) {
        if (sqlite3_open_v2(path.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error("cannot open the database: " + why);
        }
        sqlite3_busy_timeout(db_, kBusyMillis);
        if (first) exec("PRAGMA journal_mode=WAL");
        // With WAL, NORMAL loses at most the last commits on power loss, never consistency.
        exec("PRAGMA synchronous=NORMAL");
        exec("PRAGMA foreign_keys=ON");
        // Checkpoints run on their own thread (SqliteSyncStorage), not inside a commit.
        exec("PRAGMA wal_autocheckpoint=0");
    }
    ~SqliteConnection() {
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    void exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string why = error ? error : "unknown";
            sqlite3_free(error);
            throw std::runtime_error("database statement failed: " + why);
        }
    }

    // A cached prepared statement, reset and unbound for this use.
    sqlite3_stmt* prepare(const char* sql) {
        auto found = statements_.find(sql);
        if (found != statements_.end()) {
            sqlite3_reset(found->second);
            sqlite3_clear_bindings(found->second);
            return found->second;
        }
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
            SQLITE_OK) {
            throw std::runtime_error(std::string("cannot prepare a statement: ") +
                                     sqlite3_errmsg(db_));
        }
        statements_.emplace(sql, stmt);
        return stmt;
    }
    sqlite3* db() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> statements_;  // keyed by the literal's address
};

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  key_tag INTEGER NOT NULL,
  key_hash BLOB NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0,
  created INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS accounts_by_tag ON accounts(key_tag);
CREATE TABLE IF NOT EXISTS businesses(
  id INTEGER PRIMARY KEY,
  account INTEGER NOT NULL REFERENCES accounts(id),
  app TEXT NOT NULL,
  salt TEXT NOT NULL,
  verifier TEXT NOT NULL,
  kdf_alg TEXT NOT NULL,
  kdf_iter INTEGER NOT NULL,
  seq INTEGER NOT NULL DEFAULT 0,
  UNIQUE(account, app));
-- Every version of every item. The current one has no "replaced" time; a replaced one keeps
-- its blob until pruned, so an operator can recover a lost conflict.
CREATE TABLE IF NOT EXISTS versions(
  business INTEGER NOT NULL,
  k TEXT NOT NULL,
  seq INTEGER NOT NULL,
  rev INTEGER NOT NULL,
  device TEXT NOT NULL,
  del INTEGER NOT NULL,
  blob TEXT NOT NULL,
  replaced INTEGER);
CREATE UNIQUE INDEX IF NOT EXISTS current_by_key ON versions(business, k) WHERE replaced IS NULL;
CREATE UNIQUE INDEX IF NOT EXISTS current_by_seq ON versions(business, seq) WHERE replaced IS NULL;
CREATE INDEX IF NOT EXISTS replaced_by_time ON versions(replaced) WHERE replaced IS NOT NULL;
-- A device's revision of a key at the moment another device's version displaced it.
CREATE TABLE IF NOT EXISTS device_revs(
  business INTEGER NOT NULL,
  k TEXT NOT NULL,
  device TEXT NOT NULL,
  rev INTEGER NOT NULL,
  PRIMARY KEY(business, k, device)) WITHOUT ROWID;
)sql";

// Binds by position, steps and resets: the thin layer every query below goes through.
class Query {
public:
    Query(SqliteConnection& c, const char* sql) : db_(c.db()), stmt_(c.prepare(sql)) {}
    ~Query() { sqlite3_reset(stmt_); }
    Query& bind(int64_t v) { return check(sqlite3_bind_int64(stmt_, ++index_, v)); }
    Query& bind(std::string_view v) {
        return check(sqlite3_bind_text(stmt_, ++index_, v.data(), static_cast<int>(v.size()),
                                       SQLITE_STATIC));
    }
    Query& bindBlob(ByteView v) {
        return check(sqlite3_bind_blob(stmt_, ++index_, v.data(), static_cast<int>(v.size()),
                                       SQLITE_STATIC));
    }
    // True while a row is there.
    bool step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw std::runtime_error(std::string("database step failed: ") + sqlite3_errmsg(db_));
    }
    void run() {
        while (step()) {
        }
    }
    int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string text(int column) const {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string();
    }
    ByteView blob(int column) const {
        auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
        return {p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))};
    }

private:
    Query& check(int rc) {
        if (rc != SQLITE_OK)
            throw std::runtime_error(std::string("database bind failed: ") + sqlite3_errmsg(db_));
        return *this;
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_;
    int index_ = 0;
};

// Commits at the end of the scope, or rolls back when an exception leaves it.
class Transaction {
public:
    Transaction(SqliteConnection& c, bool write) : c_(c) {
        c_.exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
    }
    ~Transaction() {
        if (!done_) sqlite3_exec(c_.db(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        c_.exec("COMMIT");
        done_ = true;
    }

private:
    SqliteConnection& c_;
    bool done_ = false;
};

// A cheap first filter for the account lookup; the full hash is compared afterwards.
int64_t keyTag(const KeyHash& hash) {
    int64_t tag = 0;
    for (int i = 0; i < 8; ++i) tag = (tag << 8) | hash[i];
    return tag;
}

struct BusinessRow {
    int64_t id;
    int64_t seq;
    CloudCopy copy;
};

std::optional<BusinessRow> findBusiness(SqliteConnection& c, const BusinessRef& b) {
    Query q(c,
            "SELECT id, seq, salt, verifier, kdf_alg, kdf_iter FROM businesses WHERE account = ? "
            "AND app = ?");
    q.bind(b.account).bind(b.app);
    if (!q.step()) return std::nullopt;
    return BusinessRow{
        q.integer(0), q.integer(1), {q.text(2), q.text(3), {q.text(4), q.integer(5)}}};
}

}  // namespace

class SqliteSyncStorage::ReaderLease {
public:
    explicit ReaderLease(SqliteSyncStorage& s) : s_(s) {
        {
            std::lock_guard lock(s_.poolMutex_);
            if (!s_.idleReaders_.empty()) {
                c_ = std::move(s_.idleReaders_.back());
                s_.idleReaders_.pop_back();
            }
        }
        if (!c_) c_ = s_.openConnection();
    }
    ~ReaderLease() {
        std::lock_guard lock(s_.poolMutex_);
        s_.idleReaders_.push_back(std::move(c_));
    }
    SqliteConnection& operator*() { return *c_; }

private:
    SqliteSyncStorage& s_;
    std::unique_ptr<SqliteConnection> c_;
};

SqliteSyncStorage::SqliteSyncStorage(const std::string& path) : path_(path) {
    writer_ = std::make_unique<SqliteConnection>(path_, true);
    writer_->exec(kSchema);
    writer_->exec(
        "PRAGMA cache_size=-32768");  // 32 MiB: the indexes of a busy server stay in memory
    checkpointer_ = openConnection();
    sqlite3_wal_hook(
        writer_->db(),
        [](void* self, sqlite3*, const char*, int pages) {
            // Counted from where the last checkpoint ended, not from the log's start: while
            // readers keep the log from starting over it stays long, and a checkpoint after every
            // commit would copy the same hot pages and flush the file many times a second.
            auto& storage = *static_cast<SqliteSyncStorage*>(self);
            int since = pages - storage.checkpointedPages_.load(std::memory_order_relaxed);
            if (since < 0) since = pages;  // the log started over
            if (since >= kCheckpointPages) storage.requestCheckpoint();
            return SQLITE_OK;
        },
        this);
    checkpointThread_ = std::thread([this] { checkpointLoop(); });
}

SqliteSyncStorage::~SqliteSyncStorage() {
    {
        std::lock_guard lock(checkpointMutex_);
        stopping_ = true;
    }
    checkpointWanted_.notify_one();
    checkpointThread_.join();
    sqlite3_wal_hook(writer_->db(), nullptr, nullptr);
}

void SqliteSyncStorage::requestCheckpoint() {
    {
        std::lock_guard lock(checkpointMutex_);
        checkpointDue_ = true;
    }
    checkpointWanted_.notify_one();
}

void SqliteSyncStorage::checkpointLoop() {
    std::unique_lock lock(checkpointMutex_);
    while (true) {
        checkpointWanted_.wait(lock, [this] { return checkpointDue_ || stopping_; });
        if (stopping_) return;
        checkpointDue_ = false;
        lock.unlock();
        // PASSIVE copies what it can without waiting for readers or the writer.
        int walPages = 0, copied = 0;
        sqlite3_wal_checkpoint_v2(checkpointer_->db(), nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                  &walPages, &copied);
        checkpointedPages_.store(walPages, std::memory_order_relaxed);
        if (walPages > kRestartPages && copied == walPages) {
            // Readers that never pause keep the log from starting over, so it would grow
            // without end. Once everything is copied, start it over between two writes, waiting
            // a few milliseconds at most for the readers of an older snapshot: every push waits
            // while this holds the writer, and a reader held up on a busy processor can take a
            // second. When they are not done by then, a later round tries again.
            std::lock_guard writing(writeMutex_);
            sqlite3_busy_handler(
                writer_->db(),
                [](void*, int tries) {
                    if (tries >= kRestartTries) return 0;
                    sqlite3_sleep(1);
                    return 1;
                },
                nullptr);
            if (sqlite3_wal_checkpoint_v2(writer_->db(), nullptr, SQLITE_CHECKPOINT_RESTART,
                                          nullptr, nullptr) == SQLITE_OK)
                checkpointedPages_.store(0, std::memory_order_relaxed);
            sqlite3_busy_timeout(writer_->db(), kBusyMillis);
        }
        lock.lock();
    }
}

std::unique_ptr<SqliteConnection> SqliteSyncStorage::openConnection() {
    return std::make_unique<SqliteConnection>(path_, false);
}

bool SqliteSyncStorage::addAccount(std::string_view name, const KeyHash& keyHash,
                                   int64_t nowMillis) {
    std::lock_guard lock(writeMutex_);
    Query q(*writer_,
            "INSERT INTO accounts(name, key_tag, key_hash, created) VALUES(?, ?, ?, ?) ON "
            "CONFLICT(name) DO NOTHING");
    q.bind(name).bind(keyTag(keyHash)).bindBlob(keyHash).bind(nowMillis).run();
    return sqlite3_changes(writer_->db()) == 1;
}

bool SqliteSyncStorage::revokeAccount(std::string_view name) {
    std::lock_guard lock(writeMutex_);
    Query q(*writer_, "UPDATE accounts SET revoked = 1 WHERE name = ? AND revoked = 0");
    q.bind(name).run();
    return sqlite3_changes(writer_->db()) == 1;
}

std::optional<int64_t> SqliteSyncStorage::accountByKeyHash(const KeyHash& keyHash) {
    ReaderLease c(*this);
    Query q(*c, "SELECT id, key_hash FROM accounts WHERE key_tag = ? AND revoked = 0");
    q.bind(keyTag(keyHash));
    std::optional<int64_t> found;
    while (q.step()) {
        if (SyncCrypto::constantTimeEqual(q.blob(1), keyHash)) found = q.integer(0);
    }
    return found;
}

std::optional<CloudCopy> SqliteSyncStorage::cloudCopy(const BusinessRef& business) {
    ReaderLease c(*this);
    std::optional<BusinessRow> row = findBusiness(*c, business);
    if (!row) return std::nullopt;
    return row->copy;
}

InitOutcome SqliteSyncStorage::initCopy(const BusinessRef& business, const CloudCopy& copy,
                                        bool reset, int64_t nowMillis) {
    std::lock_guard lock(writeMutex_);
    SqliteConnection& c = *writer_;
    Transaction t(c, true);
    std::optional<BusinessRow> row = findBusiness(c, business);
    InitOutcome outcome = InitOutcome::Created;
    if (!row) {
        Query q(c,
                "INSERT INTO businesses(account, app, salt, verifier, kdf_alg, kdf_iter) VALUES(?, "
                "?, ?, ?, ?, ?)");
        q.bind(business.account)
            .bind(business.app)
            .bind(copy.salt)
            .bind(copy.verifier)
            .bind(copy.kdf.alg);
        q.bind(copy.kdf.iterations).run();
    } else if (!reset) {
        return InitOutcome::AlreadyExists;
    } else {
        // The replaced copy stays for the operator, like any replaced version.
        Query keep(c, "UPDATE versions SET replaced = ? WHERE business = ? AND replaced IS NULL");
        keep.bind(nowMillis).bind(row->id).run();
        Query(c, "DELETE FROM device_revs WHERE business = ?").bind(row->id).run();
        Query q(
            c,
            "UPDATE businesses SET salt = ?, verifier = ?, kdf_alg = ?, kdf_iter = ? WHERE id = ?");
        q.bind(copy.salt)
            .bind(copy.verifier)
            .bind(copy.kdf.alg)
            .bind(copy.kdf.iterations)
            .bind(row->id)
            .run();
        outcome = InitOutcome::Replaced;
    }
    t.commit();
    return outcome;
}

std::optional<PullPage> SqliteSyncStorage::pull(const BusinessRef& business, int64_t since,
                                                size_t limit) {
    ReaderLease lease(*this);
    SqliteConnection& c = *lease;
    Transaction snapshot(c, false);
    std::optional<BusinessRow> row = findBusiness(c, business);
    if (!row) return std::nullopt;
    PullPage page;
    page.verifier = row->copy.verifier;
    Query q(
        c,
        "SELECT seq, del, blob FROM versions WHERE business = ? AND seq > ? AND replaced IS NULL "
        "ORDER BY seq LIMIT ?");
    q.bind(row->id).bind(since).bind(static_cast<int64_t>(limit) + 1);
    int64_t lastSeq = 0;
    while (q.step()) {
        if (page.items.size() == limit) {
            page.more = true;
            break;
        }
        lastSeq = q.integer(0);
        page.items.push_back({q.text(2), q.integer(1) != 0});
    }
    page.seq = page.more ? lastSeq : row->seq;
    snapshot.commit();
    return page;
}

struct SqliteSyncStorage::PushJob {
    const BusinessRef& business;
    std::string_view device;
    const std::vector<PushItem>& items;
    int64_t nowMillis;
    std::optional<PushOutcome> outcome;
    std::exception_ptr error;
    bool done = false;
};

std::optional<PushOutcome> SqliteSyncStorage::push(const BusinessRef& business,
                                                   std::string_view device,
                                                   const std::vector<PushItem>& items,
                                                   int64_t nowMillis) {
    // Group commit: the first waiting push leads and writes every push queued by then in one
    // transaction, in arrival order; the others wait for it. One commit serves many pushes, and
    // no push can overtake another.
    PushJob job{business, device, items, nowMillis, std::nullopt, nullptr};
    std::unique_lock lock(queueMutex_);
    pushQueue_.push_back(&job);
    while (!job.done) {
        if (leading_) {
            pushesDone_.wait(lock);
            continue;
        }
        leading_ = true;
        std::vector<PushJob*> group(pushQueue_.begin(), pushQueue_.end());
        pushQueue_.clear();
        lock.unlock();
        writeGroup(group);
        lock.lock();
        for (PushJob* j : group) j->done = true;
        leading_ = false;
        pushesDone_.notify_all();
    }
    if (job.error) std::rethrow_exception(job.error);
    return std::move(job.outcome);
}

void SqliteSyncStorage::writeGroup(const std::vector<PushJob*>& group) {
    std::lock_guard lock(writeMutex_);
    SqliteConnection& c = *writer_;
    try {
        Transaction t(c, true);
        for (PushJob* job : group) {
            // A push that fails leaves the others of its group untouched.
            c.exec("SAVEPOINT push");
            try {
                job->outcome = pushItems(c, job->business, job->device, job->items, job->nowMillis);
                c.exec("RELEASE push");
            } catch (...) {
                job->error = std::current_exception();
                c.exec("ROLLBACK TO push");
                c.exec("RELEASE push");
            }
        }
        t.commit();
    } catch (...) {
        for (PushJob* job : group) {
            job->outcome.reset();
            job->error = std::current_exception();
        }
    }
}

std::optional<PushOutcome> SqliteSyncStorage::pushItems(SqliteConnection& c,
                                                        const BusinessRef& business,
                                                        std::string_view device,
                                                        const std::vector<PushItem>& items,
                                                        int64_t nowMillis) {
    std::optional<BusinessRow> row = findBusiness(c, business);
    if (!row) return std::nullopt;
    PushOutcome outcome;
    int64_t seq = row->seq;
    for (const PushItem& item : items) {
        Query current(c,
                      "SELECT rowid, rev, device FROM versions WHERE business = ? AND k = ? AND "
                      "replaced IS NULL");
        current.bind(row->id).bind(item.k);
        if (current.step()) {
            const int64_t currentRow = current.integer(0);
            const int64_t currentRev = current.integer(1);
            const std::string currentDevice = current.text(2);
            // This device's newest stored revision: the current one when it is this device's,
            // else the one recorded when another device displaced it.
            std::optional<int64_t> lastRev;
            if (currentDevice == device) {
                lastRev = currentRev;
            } else {
                Query displaced(
                    c, "SELECT rev FROM device_revs WHERE business = ? AND k = ? AND device = ?");
                displaced.bind(row->id).bind(item.k).bind(device);
                if (displaced.step()) lastRev = displaced.integer(0);
            }
            if (lastRev && item.rev <= *lastRev) {
                // An exact replay of the current version is accepted without making a new one.
                if (item.rev == currentRev && currentDevice == device)
                    outcome.accepted.push_back(item.k);
                else
                    outcome.refusedBelow = std::max(outcome.refusedBelow.value_or(0), *lastRev);
                continue;
            }
            Query(c, "UPDATE versions SET replaced = ? WHERE rowid = ?")
                .bind(nowMillis)
                .bind(currentRow)
                .run();
            if (currentDevice != device) {
                Query mark(
                    c,
                    "INSERT INTO device_revs(business, k, device, rev) VALUES(?, ?, ?, ?) "
                    "ON CONFLICT(business, k, device) DO UPDATE SET rev = max(rev, excluded.rev)");
                mark.bind(row->id).bind(item.k).bind(currentDevice).bind(currentRev).run();
            }
        }
        ++seq;
        Query put(c,
                  "INSERT INTO versions(business, k, seq, rev, device, del, blob) "
                  "VALUES(?, ?, ?, ?, ?, ?, ?)");
        put.bind(row->id).bind(item.k).bind(seq).bind(item.rev).bind(device);
        put.bind(int64_t{item.del ? 1 : 0}).bind(item.blob).run();
        outcome.accepted.push_back(item.k);
    }
    if (seq != row->seq)
        Query(c, "UPDATE businesses SET seq = ? WHERE id = ?").bind(seq).bind(row->id).run();
    outcome.seq = seq;
    return outcome;
}

int64_t SqliteSyncStorage::prune(int64_t replacedBeforeMillis) {
    std::lock_guard lock(writeMutex_);
    Query(*writer_, "DELETE FROM versions WHERE replaced IS NOT NULL AND replaced < ?")
        .bind(replacedBeforeMillis)
        .run();
    return sqlite3_changes(writer_->db());
}

}  // namespace medora
