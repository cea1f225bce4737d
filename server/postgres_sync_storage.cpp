#include "postgres_sync_storage.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "pg_connection.h"
#include "sqlite_sync_storage.h"

namespace medora {

namespace {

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

// Stored versions are never rewritten: the current version of each key is found in heads, and a
// replaced version's time goes to replacements. Marking a version replaced in place rewrote its
// whole row, blob and all, and every index entry of it, for each item pushed again. The foreign
// keys go: their checks ran once per item, and every writer holds the business's row lock.
// Blobs are kept as the bytes their Base64 spells, a quarter fewer to write and to read back.
constexpr const char* kSchemaV2 = R"sql(
CREATE TABLE heads(
  business BIGINT NOT NULL,
  k TEXT NOT NULL,
  seq BIGINT NOT NULL,
  rev BIGINT NOT NULL,
  device TEXT NOT NULL,
  PRIMARY KEY(business, k));
CREATE UNIQUE INDEX heads_by_seq ON heads(business, seq);
CREATE TABLE replacements(
  business BIGINT NOT NULL,
  seq BIGINT NOT NULL,
  replaced BIGINT NOT NULL);
INSERT INTO heads(business, k, seq, rev, device)
  SELECT business, k, seq, rev, device FROM versions WHERE replaced IS NULL;
INSERT INTO replacements(business, seq, replaced)
  SELECT business, seq, replaced FROM versions WHERE replaced IS NOT NULL;
ALTER TABLE versions DROP CONSTRAINT versions_business_fkey, DROP COLUMN id,
  DROP COLUMN replaced;
ALTER TABLE versions ADD PRIMARY KEY(business, seq);
ALTER TABLE versions ALTER COLUMN blob TYPE bytea USING decode(blob, 'base64');
ALTER TABLE device_revs DROP CONSTRAINT device_revs_business_fkey;
)sql";

// Each version's changes from the one before; the first creates everything.
constexpr const char* kMigrations[] = {kSchemaV1, kSchemaV2};
static_assert(std::size(kMigrations) == PostgresSyncStorage::kSchemaVersion);

std::string number(int64_t v) {
    return std::to_string(v);
}

// Commits at commit(), or rolls back when an exception leaves the scope. A transaction begun in a
// pipeline is adopted with `begun`.
class Transaction {
public:
    enum Start { Begin, Begun };
    explicit Transaction(PgConnection& c, Start start = Begin) : c_(c) {
        if (start == Begin) c_.exec("BEGIN");
    }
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
    // The COMMIT went in a pipeline that succeeded.
    void committed() { done_ = true; }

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

std::string PostgresSyncStorage::migrate(const std::string& url, int toVersion) {
    PgConnection c(url);
    Transaction t(c);
    c.query("SELECT pg_advisory_xact_lock($1::bigint)", {std::string(kMigrationLock)});
    c.exec("CREATE TABLE IF NOT EXISTS medora_sync_schema(version INTEGER NOT NULL)");
    const int version = schemaVersion(c).value_or(0);
    if (version > kSchemaVersion) {
        throw std::runtime_error("The database's schema (version " + std::to_string(version) +
                                 ") is newer than this server knows (version " +
                                 std::to_string(kSchemaVersion) + ").");
    }
    if (version >= toVersion) return "The database schema is up to date.";
    for (int step = version; step < toVersion; ++step) c.exec(kMigrations[step]);
    c.exec("DELETE FROM medora_sync_schema");
    c.query("INSERT INTO medora_sync_schema(version) VALUES($1::integer)", {number(toVersion)});
    t.commit();
    return "The database schema is now at version " + std::to_string(toVersion) + ".";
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
    // Every request asks this first.
    static constexpr PgStatement kAccountByTag{
        "account_by_tag",
        "SELECT id, key_hash FROM accounts WHERE key_tag = $1::bigint AND NOT revoked"};
    auto r = c->run(kAccountByTag, {number(keyTag(keyHash))});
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
        "WITH gone AS (DELETE FROM heads WHERE business = $2::bigint RETURNING seq) "
        "INSERT INTO replacements(business, seq, replaced) SELECT $2::bigint, seq, $1::bigint "
        "FROM gone",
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
    // One statement, so the copy's latest number and its items come from one snapshot. The rows
    // are put in order here: an ORDER BY over the join would sort the blobs once more.
    static constexpr PgStatement kPullPage{
        "pull_page",
        "SELECT b.seq, b.verifier, v.seq, v.del, v.blob FROM businesses b LEFT JOIN LATERAL "
        "(SELECT v.seq, v.del, v.blob FROM heads h JOIN versions v ON v.business = h.business "
        "AND v.seq = h.seq WHERE h.business = b.id AND h.seq > $3::bigint ORDER BY h.seq "
        "LIMIT $4::bigint) v ON true WHERE b.account = $1::bigint AND b.app = $2",
        true};
    auto r = c->run(kPullPage, {number(business.account), business.app, number(since),
                                number(static_cast<int64_t>(limit) + 1)});
    if (r.rows() == 0) return std::nullopt;
    PullPage page;
    page.verifier = r.text(0, 1);
    std::vector<std::pair<int64_t, int>> order;  // (seq, row)
    for (int i = 0; i < r.rows(); ++i) {
        if (!r.null(i, 2)) order.emplace_back(r.integer(i, 2), i);  // else: no items at all
    }
    if (!std::is_sorted(order.begin(), order.end())) std::sort(order.begin(), order.end());
    page.more = order.size() > limit;
    if (page.more) order.resize(limit);
    page.items.reserve(order.size());
    int64_t lastSeq = 0;
    for (auto [seq, row] : order) {
        lastSeq = seq;
        page.items.push_back({SyncCrypto::base64(asBytes(r.bytes(row, 4))), r.boolean(row, 3)});
    }
    page.seq = page.more ? lastSeq : r.integer(0, 0);
    return page;
}

namespace {

// A push's statements, in two round trips: the lock and the reads, then the writes and COMMIT.
constexpr PgStatement kBegin{"begin", "BEGIN"};
constexpr PgStatement kCommit{"commit", "COMMIT"};
// The row lock on the business orders pushes from every process: each takes the next numbers
// only once the push before it committed. The reads after it in the pipeline run once the lock
// is held, each with a snapshot of its own that sees the push before.
constexpr PgStatement kLockBusiness{
    "lock_business",
    "SELECT id, seq FROM businesses WHERE account = $1::bigint AND app = $2 FOR UPDATE"};
// The keys are joined from their list, so each is one index probe whatever the plan.
constexpr PgStatement kCurrentOfKeys{
    "current_of_keys",
    "SELECT h.k, h.seq, h.rev, h.device FROM unnest($3::text[]) AS q(k) JOIN heads h ON "
    "h.business = (SELECT id FROM businesses WHERE account = $1::bigint AND app = $2) AND "
    "h.k = q.k"};
constexpr PgStatement kDisplacedRevs{
    "displaced_revs",
    "SELECT d.k, d.rev FROM unnest($4::text[]) AS q(k) JOIN device_revs d ON d.business = "
    "(SELECT id FROM businesses WHERE account = $1::bigint AND app = $2) AND d.k = q.k AND "
    "d.device = $3"};
constexpr PgStatement kRaiseDisplaced{
    "raise_displaced",
    "INSERT INTO device_revs(business, k, device, rev) SELECT $1::bigint, * FROM "
    "unnest($2::text[], $3::text[], $4::bigint[]) ON CONFLICT(business, k, device) "
    "DO UPDATE SET rev = GREATEST(device_revs.rev, excluded.rev)"};
// The versions go by COPY, which fills a page at a time where INSERT looks for room per row.
constexpr const char* kCopyVersions =
    "COPY versions(business, k, seq, rev, device, del, blob) FROM STDIN (FORMAT binary)";
// Heads that exist are updated and new ones inserted, each knowing which it is: an upsert would
// probe for the conflict and lock the row besides, in time and in the log.
constexpr PgStatement kMoveHeads{
    "move_heads",
    "UPDATE heads h SET seq = u.seq, rev = u.rev, device = $2 FROM unnest($3::text[], "
    "$4::bigint[], $5::bigint[]) AS u(k, seq, rev) WHERE h.business = $1::bigint AND h.k = u.k"};
constexpr PgStatement kAddHeads{
    "add_heads",
    "INSERT INTO heads(business, k, seq, rev, device) SELECT $1::bigint, u.k, u.seq, u.rev, $2 "
    "FROM unnest($3::text[], $4::bigint[], $5::bigint[]) AS u(k, seq, rev)"};
constexpr PgStatement kKeepReplaced{
    "keep_replaced",
    "INSERT INTO replacements(business, seq, replaced) SELECT $1::bigint, unnest($2::bigint[]), "
    "$3::bigint"};
constexpr PgStatement kSetSeq{"set_seq",
                              "UPDATE businesses SET seq = $1::bigint WHERE id = $2::bigint"};

}  // namespace

std::optional<PushOutcome> PostgresSyncStorage::push(const BusinessRef& business,
                                                     std::string_view device,
                                                     const std::vector<PushItem>& items,
                                                     int64_t nowMillis) {
    Lease c(*this);
    const std::string account = number(business.account);
    const std::string dev(device);
    std::vector<std::optional<std::string_view>> keys;
    keys.reserve(items.size());
    for (const PushItem& item : items) keys.push_back(item.k);
    const PgParam keyArray = PgArray::texts(keys);

    PgPipeline reads(*c);
    reads.add(kBegin);
    const size_t lockAt = reads.add(kLockBusiness, {account, business.app});
    const size_t currentAt = reads.add(kCurrentOfKeys, {account, business.app, keyArray});
    const size_t revsAt = reads.add(kDisplacedRevs, {account, business.app, dev, keyArray});
    Transaction t(*c, Transaction::Begun);
    std::vector<PgResult> read = reads.run();
    const PgResult& row = read[lockAt];
    if (row.rows() == 0) return std::nullopt;
    const std::string id = row.text(0, 0);
    const int64_t businessId = row.integer(0, 0);
    const int64_t startSeq = row.integer(0, 1);

    // The current version of each key pushed, and this device's displaced revisions.
    struct Current {
        int64_t seq = 0;
        int64_t rev = 0;
        std::string device;
        bool inHeads = false;  // heads has a row for the key
        bool taken = false;    // a version taken in this push
    };
    std::unordered_map<std::string, Current> current;
    const PgResult& stored = read[currentAt];
    for (int i = 0; i < stored.rows(); ++i) {
        current[stored.text(i, 0)] = {stored.integer(i, 1), stored.integer(i, 2), stored.text(i, 3),
                                      true};
    }
    std::unordered_map<std::string, int64_t> displaced;
    const PgResult& revs = read[revsAt];
    for (int i = 0; i < revs.rows(); ++i) displaced[revs.text(i, 0)] = revs.integer(i, 1);

    // The same rules as the SQLite store, item by item, decided here and written in a few
    // statements.
    std::vector<const PushItem*> inserts;
    std::vector<int64_t> replacedSeqs;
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
            replacedSeqs.push_back(cur.seq);
            if (cur.device != dev) {
                int64_t& mark = marks[{item.k, cur.device}];
                mark = std::max(mark, cur.rev);
            }
        }
        inserts.push_back(&item);
        Current& cur = current[item.k];
        cur = {++seq, item.rev, dev, cur.inHeads, true};
        outcome.accepted.push_back(item.k);
    }

    PgPipeline writes(*c);
    if (!replacedSeqs.empty())
        writes.add(kKeepReplaced, {id, PgArray::bigints(replacedSeqs), number(nowMillis)});
    if (!marks.empty()) {
        std::vector<std::optional<std::string_view>> ks, devices;
        std::vector<int64_t> markRevs;
        for (const auto& [key, rev] : marks) {
            ks.push_back(key.first);
            devices.push_back(key.second);
            markRevs.push_back(rev);
        }
        writes.add(kRaiseDisplaced,
                   {id, PgArray::texts(ks), PgArray::texts(devices), PgArray::bigints(markRevs)});
    }
    if (!inserts.empty()) {
        PgCopyRows rows;
        int64_t at = startSeq;
        for (const PushItem* item : inserts) {
            rows.beginRow(7);
            rows.addBigint(businessId);
            rows.addText(item->k);
            rows.addBigint(++at);
            rows.addBigint(item->rev);
            rows.addText(dev);
            rows.addBoolean(item->del);
            std::optional<Bytes> blob = SyncCrypto::fromBase64(item->blob);
            if (!blob) throw std::runtime_error("a pushed blob is not Base64");
            rows.addText({reinterpret_cast<const char*>(blob->data()), blob->size()});
        }
        c->copyIn(kCopyVersions, rows.finish());
        // Each key's last version taken here becomes its head.
        struct Heads {
            std::vector<std::optional<std::string_view>> keys;
            std::vector<int64_t> seqs, revs;
        } moved, added;
        for (const auto& [k, cur] : current) {
            if (!cur.taken) continue;
            Heads& heads = cur.inHeads ? moved : added;
            heads.keys.push_back(k);
            heads.seqs.push_back(cur.seq);
            heads.revs.push_back(cur.rev);
        }
        for (auto [heads, statement] : {std::pair{&moved, &kMoveHeads}, {&added, &kAddHeads}}) {
            if (heads->keys.empty()) continue;
            writes.add(*statement, {id, dev, PgArray::texts(heads->keys),
                                    PgArray::bigints(heads->seqs), PgArray::bigints(heads->revs)});
        }
        writes.add(kSetSeq, {number(seq), id});
    }
    writes.add(kCommit);
    writes.run();
    t.committed();
    outcome.seq = seq;
    return outcome;
}

int64_t PostgresSyncStorage::prune(int64_t replacedBeforeMillis) {
    Lease c(*this);
    return c
        ->query(
            "WITH gone AS (DELETE FROM replacements WHERE replaced < $1::bigint RETURNING "
            "business, seq) DELETE FROM versions v USING gone WHERE v.business = gone.business "
            "AND v.seq = gone.seq",
            {number(replacedBeforeMillis)})
        .changed();
}

}  // namespace medora
