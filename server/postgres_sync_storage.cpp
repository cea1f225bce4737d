#include "postgres_sync_storage.h"

#include <libpq-fe.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "sqlite_sync_storage.h"

namespace medora {

// One libpq connection. Every statement goes through query(), with its values as parameters.
class PgConnection {
public:
    explicit PgConnection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
        if (PQstatus(conn_) != CONNECTION_OK) {
            std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
            PQfinish(conn_);
            while (!why.empty() && why.back() == '\n') why.pop_back();
            throw std::runtime_error("cannot connect to the database: " + why);
        }
        exec("SET client_min_messages = warning");
    }
    ~PgConnection() { PQfinish(conn_); }
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    class Result {
    public:
        explicit Result(PGresult* r) : r_(r) {}
        ~Result() { PQclear(r_); }
        Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
        Result(const Result&) = delete;
        int rows() const { return PQntuples(r_); }
        bool null(int row, int column) const { return PQgetisnull(r_, row, column) != 0; }
        std::string text(int row, int column) const {
            return std::string(PQgetvalue(r_, row, column),
                               static_cast<size_t>(PQgetlength(r_, row, column)));
        }
        int64_t integer(int row, int column) const {
            return std::stoll(PQgetvalue(r_, row, column));
        }
        bool boolean(int row, int column) const { return PQgetvalue(r_, row, column)[0] == 't'; }
        int64_t changed() const {
            const char* n = PQcmdTuples(r_);
            return n && *n ? std::stoll(n) : 0;
        }

    private:
        PGresult* r_;
    };

    // Runs one statement; a null parameter is SQL NULL. Throws on failure.
    Result query(const char* sql, const std::vector<std::optional<std::string>>& params = {}) {
        std::vector<const char*> values;
        values.reserve(params.size());
        for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
        PGresult* r = PQexecParams(conn_, sql, static_cast<int>(values.size()), nullptr,
                                   values.data(), nullptr, nullptr, 0);
        ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            std::string why = PQresultErrorMessage(r);
            PQclear(r);
            while (!why.empty() && why.back() == '\n') why.pop_back();
            throw std::runtime_error("database statement failed: " + why);
        }
        return Result(r);
    }
    // Runs statements without parameters, several at once if need be.
    void exec(const char* sql) {
        PGresult* r = PQexec(conn_, sql);
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
            std::string why = PQresultErrorMessage(r);
            PQclear(r);
            while (!why.empty() && why.back() == '\n') why.pop_back();
            throw std::runtime_error("database statement failed: " + why);
        }
        PQclear(r);
    }
    bool healthy() const {
        return PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE;
    }

private:
    PGconn* conn_;
};

namespace {

using Params = std::vector<std::optional<std::string>>;

constexpr int kSchemaVersion = 1;
// Any fixed number: the advisory lock that keeps two migrations apart.
constexpr const char* kMigrationLock = "7170418802";

constexpr const char* kSchemaV1 = R"sql(
CREATE TABLE accounts(
  id BIGSERIAL PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  key_tag BIGINT NOT NULL,
  key_hash TEXT NOT NULL,
  revoked BOOLEAN NOT NULL DEFAULT false,
  created BIGINT NOT NULL);
CREATE INDEX accounts_by_tag ON accounts(key_tag);
CREATE TABLE businesses(
  id BIGSERIAL PRIMARY KEY,
  account BIGINT NOT NULL REFERENCES accounts(id),
  app TEXT NOT NULL,
  salt TEXT NOT NULL,
  verifier TEXT NOT NULL,
  kdf_alg TEXT NOT NULL,
  kdf_iter BIGINT NOT NULL,
  seq BIGINT NOT NULL DEFAULT 0,
  UNIQUE(account, app));
CREATE TABLE versions(
  id BIGSERIAL PRIMARY KEY,
  business BIGINT NOT NULL REFERENCES businesses(id),
  k TEXT NOT NULL,
  seq BIGINT NOT NULL,
  rev BIGINT NOT NULL,
  device TEXT NOT NULL,
  del BOOLEAN NOT NULL,
  blob TEXT NOT NULL,
  replaced BIGINT);
CREATE UNIQUE INDEX current_by_key ON versions(business, k) WHERE replaced IS NULL;
CREATE UNIQUE INDEX current_by_seq ON versions(business, seq) WHERE replaced IS NULL;
CREATE INDEX replaced_by_time ON versions(replaced) WHERE replaced IS NOT NULL;
CREATE TABLE device_revs(
  business BIGINT NOT NULL REFERENCES businesses(id),
  k TEXT NOT NULL,
  device TEXT NOT NULL,
  rev BIGINT NOT NULL,
  PRIMARY KEY(business, k, device));
)sql";

std::string number(int64_t v) {
    return std::to_string(v);
}

// A PostgreSQL array literal of texts, each element quoted; null elements are NULL.
std::string textArray(const std::vector<std::optional<std::string>>& values) {
    std::string out = "{";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        if (!values[i]) {
            out += "NULL";
            continue;
        }
        out += '"';
        for (char c : *values[i]) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

// Commits at commit(), or rolls back when an exception leaves the scope.
class Transaction {
public:
    Transaction(PgConnection& c, const char* begin = "BEGIN") : c_(c) { c_.exec(begin); }
    ~Transaction() {
        if (!done_) {
            try {
                c_.exec("ROLLBACK");
            } catch (const std::exception&) {
                // The connection is broken; the lease drops it.
            }
        }
    }
    void commit() {
        c_.exec("COMMIT");
        done_ = true;
    }

private:
    PgConnection& c_;
    bool done_ = false;
};

int64_t keyTag(const KeyHash& hash) {
    int64_t tag = 0;
    for (int i = 0; i < 8; ++i) tag = (tag << 8) | hash[i];
    return tag;
}

std::optional<int> schemaVersion(PgConnection& c) {
    auto table = c.query("SELECT to_regclass('medora_sync_schema') IS NOT NULL");
    if (!table.boolean(0, 0)) return std::nullopt;
    auto version = c.query("SELECT max(version) FROM medora_sync_schema");
    if (version.null(0, 0)) return std::nullopt;
    return static_cast<int>(version.integer(0, 0));
}

}  // namespace

class PostgresSyncStorage::Lease {
public:
    explicit Lease(PostgresSyncStorage& s) : s_(s) {
        {
            std::unique_lock lock(s_.poolMutex_);
            s_.released_.wait(
                lock, [this] { return !s_.idle_.empty() || s_.open_ < s_.maxConnections_; });
            if (!s_.idle_.empty()) {
                c_ = std::move(s_.idle_.back());
                s_.idle_.pop_back();
                return;
            }
            ++s_.open_;
        }
        try {
            c_ = std::make_unique<PgConnection>(s_.url_);
        } catch (...) {
            std::lock_guard lock(s_.poolMutex_);
            --s_.open_;
            s_.released_.notify_one();
            throw;
        }
    }
    ~Lease() {
        std::lock_guard lock(s_.poolMutex_);
        // A connection that failed mid-transaction or was cut is not reused.
        if (c_->healthy())
            s_.idle_.push_back(std::move(c_));
        else
            --s_.open_;
        s_.released_.notify_one();
    }
    PgConnection& operator*() { return *c_; }
    PgConnection* operator->() { return c_.get(); }

private:
    PostgresSyncStorage& s_;
    std::unique_ptr<PgConnection> c_;
};

bool isPostgresUrl(std::string_view db) {
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

std::unique_ptr<SyncStorage> openSyncStorage(const std::string& db) {
    if (isPostgresUrl(db)) return std::make_unique<PostgresSyncStorage>(db);
    return std::make_unique<SqliteSyncStorage>(db);
}

std::string PostgresSyncStorage::migrate(const std::string& url) {
    PgConnection c(url);
    Transaction t(c);
    c.query("SELECT pg_advisory_xact_lock($1::bigint)", {kMigrationLock});
    c.exec("CREATE TABLE IF NOT EXISTS medora_sync_schema(version INTEGER NOT NULL)");
    std::optional<int> version = schemaVersion(c);
    if (version && *version > kSchemaVersion) {
        throw std::runtime_error("The database's schema (version " + std::to_string(*version) +
                                 ") is newer than this server knows (version " +
                                 std::to_string(kSchemaVersion) + ").");
    }
    if (version == kSchemaVersion) return "The database schema is up to date.";
    // Each version's changes from the one before; version 1 creates everything.
    if (!version) c.exec(kSchemaV1);
    c.exec("DELETE FROM medora_sync_schema");
    c.query("INSERT INTO medora_sync_schema(version) VALUES($1::integer)",
            {number(kSchemaVersion)});
    t.commit();
    return "The database schema is now at version " + std::to_string(kSchemaVersion) + ".";
}

PostgresSyncStorage::PostgresSyncStorage(const std::string& url)
    : maxConnections_(std::max<size_t>(2, std::thread::hardware_concurrency())), url_(url) {
    Lease c(*this);
    std::optional<int> version = schemaVersion(*c);
    if (version != kSchemaVersion) {
        throw std::runtime_error(
            version ? "The database's schema is at version " + std::to_string(*version) +
                          ", this server needs version " + std::to_string(kSchemaVersion) +
                          ": run medora-sync-server --db URL migrate."
                    : std::string("The database has no sync schema yet: run medora-sync-server "
                                  "--db URL migrate."));
    }
}

PostgresSyncStorage::~PostgresSyncStorage() = default;

bool PostgresSyncStorage::addAccount(std::string_view name, const KeyHash& keyHash,
                                     int64_t nowMillis) {
    Lease c(*this);
    return c->query(
                "INSERT INTO accounts(name, key_tag, key_hash, created) "
                "VALUES($1, $2::bigint, $3, $4::bigint) ON CONFLICT(name) DO NOTHING",
                {std::string(name), number(keyTag(keyHash)), SyncCrypto::hex(keyHash),
                 number(nowMillis)})
               .changed() == 1;
}

bool PostgresSyncStorage::revokeAccount(std::string_view name) {
    Lease c(*this);
    return c->query("UPDATE accounts SET revoked = true WHERE name = $1 AND NOT revoked",
                    {std::string(name)})
               .changed() == 1;
}

std::optional<int64_t> PostgresSyncStorage::accountByKeyHash(const KeyHash& keyHash) {
    Lease c(*this);
    auto r =
        c->query("SELECT id, key_hash FROM accounts WHERE key_tag = $1::bigint AND NOT revoked",
                 {number(keyTag(keyHash))});
    const std::string wanted = SyncCrypto::hex(keyHash);
    std::optional<int64_t> found;
    for (int i = 0; i < r.rows(); ++i) {
        const std::string stored = r.text(i, 1);
        if (SyncCrypto::constantTimeEqual(asBytes(stored), asBytes(wanted)))
            found = r.integer(i, 0);
    }
    return found;
}

std::optional<CloudCopy> PostgresSyncStorage::cloudCopy(const BusinessRef& business) {
    Lease c(*this);
    auto r = c->query(
        "SELECT salt, verifier, kdf_alg, kdf_iter FROM businesses WHERE account = $1::bigint AND "
        "app = $2",
        {number(business.account), business.app});
    if (r.rows() == 0) return std::nullopt;
    return CloudCopy{r.text(0, 0), r.text(0, 1), {r.text(0, 2), r.integer(0, 3)}};
}

InitOutcome PostgresSyncStorage::initCopy(const BusinessRef& business, const CloudCopy& copy,
                                          bool reset, int64_t nowMillis) {
    Lease c(*this);
    Transaction t(*c);
    auto created = c->query(
        "INSERT INTO businesses(account, app, salt, verifier, kdf_alg, kdf_iter) "
        "VALUES($1::bigint, $2, $3, $4, $5, $6::bigint) ON CONFLICT(account, app) DO NOTHING",
        {number(business.account), business.app, copy.salt, copy.verifier, copy.kdf.alg,
         number(copy.kdf.iterations)});
    if (created.changed() == 1) {
        t.commit();
        return InitOutcome::Created;
    }
    if (!reset) return InitOutcome::AlreadyExists;
    // The same lock a push takes: a reset waits for pushes under way and they for it.
    auto row =
        c->query("SELECT id FROM businesses WHERE account = $1::bigint AND app = $2 FOR UPDATE",
                 {number(business.account), business.app});
    const std::string id = row.text(0, 0);
    // The replaced copy stays for the operator, like any replaced version.
    c->query(
        "UPDATE versions SET replaced = $1::bigint WHERE business = $2::bigint AND replaced "
        "IS NULL",
        {number(nowMillis), id});
    c->query("DELETE FROM device_revs WHERE business = $1::bigint", {id});
    c->query(
        "UPDATE businesses SET salt = $1, verifier = $2, kdf_alg = $3, kdf_iter = $4::bigint "
        "WHERE id = $5::bigint",
        {copy.salt, copy.verifier, copy.kdf.alg, number(copy.kdf.iterations), id});
    t.commit();
    return InitOutcome::Replaced;
}

std::optional<PullPage> PostgresSyncStorage::pull(const BusinessRef& business, int64_t since,
                                                  size_t limit) {
    Lease c(*this);
    // One statement, so the copy's latest number and its items come from one snapshot.
    auto r = c->query(
        "SELECT b.seq, b.verifier, v.seq, v.del, v.blob FROM businesses b LEFT JOIN LATERAL "
        "(SELECT seq, del, blob FROM versions WHERE business = b.id AND seq > $3::bigint AND "
        "replaced IS NULL ORDER BY seq LIMIT $4::bigint) v ON true "
        "WHERE b.account = $1::bigint AND b.app = $2 ORDER BY v.seq",
        {number(business.account), business.app, number(since),
         number(static_cast<int64_t>(limit) + 1)});
    if (r.rows() == 0) return std::nullopt;
    PullPage page;
    page.verifier = r.text(0, 1);
    int64_t lastSeq = 0;
    for (int i = 0; i < r.rows(); ++i) {
        if (r.null(i, 2)) break;  // no items: the one row of the business alone
        if (page.items.size() == limit) {
            page.more = true;
            break;
        }
        lastSeq = r.integer(i, 2);
        page.items.push_back({r.text(i, 4), r.boolean(i, 3)});
    }
    page.seq = page.more ? lastSeq : r.integer(0, 0);
    return page;
}

std::optional<PushOutcome> PostgresSyncStorage::push(const BusinessRef& business,
                                                     std::string_view device,
                                                     const std::vector<PushItem>& items,
                                                     int64_t nowMillis) {
    Lease c(*this);
    Transaction t(*c);
    // The row lock on the business orders pushes from every process: each takes the next
    // numbers only once the push before it committed.
    auto row = c->query(
        "SELECT id, seq FROM businesses WHERE account = $1::bigint AND app = $2 FOR UPDATE",
        {number(business.account), business.app});
    if (row.rows() == 0) return std::nullopt;
    const std::string id = row.text(0, 0);
    const int64_t startSeq = row.integer(0, 1);
    const std::string dev(device);

    std::vector<std::optional<std::string>> keys;
    for (const PushItem& item : items) keys.push_back(item.k);
    const std::string keyArray = textArray(keys);

    // The current version of each key pushed, and this device's displaced revisions.
    struct Current {
        std::optional<int64_t> row;  // stored; else pending at index `pending`
        size_t pending = 0;
        int64_t rev = 0;
        std::string device;
    };
    std::unordered_map<std::string, Current> current;
    auto stored = c->query(
        "SELECT k, id, rev, device FROM versions WHERE business = $1::bigint AND replaced IS "
        "NULL AND k = ANY($2::text[])",
        {id, keyArray});
    for (int i = 0; i < stored.rows(); ++i)
        current[stored.text(i, 0)] = {stored.integer(i, 1), 0, stored.integer(i, 2),
                                      stored.text(i, 3)};
    std::unordered_map<std::string, int64_t> displaced;
    auto revs = c->query(
        "SELECT k, rev FROM device_revs WHERE business = $1::bigint AND device = $2 AND k = "
        "ANY($3::text[])",
        {id, dev, keyArray});
    for (int i = 0; i < revs.rows(); ++i) displaced[revs.text(i, 0)] = revs.integer(i, 1);

    // The same rules as the SQLite store, item by item, decided here and written in a few
    // statements.
    struct Insert {
        const PushItem* item;
        int64_t seq;
        bool replaced = false;
    };
    std::vector<Insert> inserts;
    std::vector<std::optional<std::string>> replacedRows;
    std::map<std::pair<std::string, std::string>, int64_t> marks;  // (key, device) -> rev
    PushOutcome outcome;
    int64_t seq = startSeq;
    for (const PushItem& item : items) {
        auto found = current.find(item.k);
        if (found != current.end()) {
            Current& cur = found->second;
            std::optional<int64_t> lastRev;
            if (cur.device == dev) {
                lastRev = cur.rev;
            } else if (auto d = displaced.find(item.k); d != displaced.end()) {
                lastRev = d->second;
            }
            if (lastRev && item.rev <= *lastRev) {
                if (item.rev == cur.rev && cur.device == dev)
                    outcome.accepted.push_back(item.k);
                else
                    outcome.refusedBelow = std::max(outcome.refusedBelow.value_or(0), *lastRev);
                continue;
            }
            if (cur.row)
                replacedRows.push_back(number(*cur.row));
            else
                inserts[cur.pending].replaced = true;
            if (cur.device != dev) {
                int64_t& mark = marks[{item.k, cur.device}];
                mark = std::max(mark, cur.rev);
            }
        }
        inserts.push_back({&item, ++seq});
        current[item.k] = {std::nullopt, inserts.size() - 1, item.rev, dev};
        outcome.accepted.push_back(item.k);
    }

    if (!replacedRows.empty()) {
        c->query("UPDATE versions SET replaced = $1::bigint WHERE id = ANY($2::bigint[])",
                 {number(nowMillis), textArray(replacedRows)});
    }
    if (!marks.empty()) {
        std::vector<std::optional<std::string>> ks, devices, markRevs;
        for (const auto& [key, rev] : marks) {
            ks.push_back(key.first);
            devices.push_back(key.second);
            markRevs.push_back(number(rev));
        }
        c->query(
            "INSERT INTO device_revs(business, k, device, rev) SELECT $1::bigint, * FROM "
            "unnest($2::text[], $3::text[], $4::bigint[]) ON CONFLICT(business, k, device) "
            "DO UPDATE SET rev = GREATEST(device_revs.rev, excluded.rev)",
            {id, textArray(ks), textArray(devices), textArray(markRevs)});
    }
    if (!inserts.empty()) {
        std::vector<std::optional<std::string>> ks, seqs, itemRevs, dels, blobs, replaced;
        for (const Insert& in : inserts) {
            ks.push_back(in.item->k);
            seqs.push_back(number(in.seq));
            itemRevs.push_back(number(in.item->rev));
            dels.push_back(in.item->del ? "t" : "f");
            blobs.push_back(in.item->blob);
            replaced.push_back(in.replaced ? std::optional(number(nowMillis)) : std::nullopt);
        }
        c->query(
            "INSERT INTO versions(business, k, seq, rev, device, del, blob, replaced) "
            "SELECT $1::bigint, u.k, u.seq, u.rev, $2, u.del, u.blob, u.replaced FROM "
            "unnest($3::text[], $4::bigint[], $5::bigint[], "
            "$6::boolean[], $7::text[], $8::bigint[]) AS u(k, seq, rev, del, blob, replaced)",
            {id, dev, textArray(ks), textArray(seqs), textArray(itemRevs), textArray(dels),
             textArray(blobs), textArray(replaced)});
        c->query("UPDATE businesses SET seq = $1::bigint WHERE id = $2::bigint", {number(seq), id});
    }
    t.commit();
    outcome.seq = seq;
    return outcome;
}

int64_t PostgresSyncStorage::prune(int64_t replacedBeforeMillis) {
    Lease c(*this);
    return c
        ->query("DELETE FROM versions WHERE replaced IS NOT NULL AND replaced < $1::bigint",
                {number(replacedBeforeMillis)})
        .changed();
}

}  // namespace medora
