#pragma once
// A sync server on 127.0.0.1 (a free port) over a temporary SQLite file or a fresh PostgreSQL
// database, with a clock the test moves, and a client that posts to it; and the server as a
// child process, for tests that run several or kill one.
//
// PostgreSQL tests need a server: MEDORA_TEST_POSTGRES holds its address, as
// scripts/with-postgres sets it (ctest runs under it in scripts/test). Without it they skip.

#include <gtest/gtest.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "postgres_sync_storage.h"
#include "sqlite_sync_storage.h"
#include "sync/sync_crypto.h"
#include "sync/sync_messages.h"
#include "sync_http_server.h"
#include "sync_service.h"
#include "test_support.h"

namespace medora::testing {

struct Answer {
    int status = 0;
    Value body;
    std::string raw;
};

inline constexpr int64_t kStartMillis = 1781000000000;  // a fixed day in 2026
inline constexpr int64_t kDayMillis = 24LL * 3600 * 1000;

// The service's limits, with a rate no test reaches unless it means to.
inline ServiceLimits roomyLimits() {
    ServiceLimits limits;
    limits.requestsPerSecond = 1e6;
    limits.requestBurst = 1e6;
    return limits;
}

// medora-sync-server as a child process on a free loopback port.
class ServerProcess {
public:
    explicit ServerProcess(const std::string& db) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl(MEDORA_SYNC_SERVER_PATH, MEDORA_SYNC_SERVER_PATH, "--db", db.c_str(), "--listen",
                  "127.0.0.1:0", "--rate", "1000000", "--burst", "1000000",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        size_t colon = line.rfind(':');
        if (line.rfind("Listening on", 0) == 0 && colon != std::string::npos)
            port = std::atoi(line.c_str() + colon + 1);
    }
    ~ServerProcess() { stop(SIGTERM); }
    // Ends it with the signal and waits for it; true when it ended by that signal or exited 0.
    bool stop(int signal) {
        if (pid <= 0) return true;
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        exitStatus = status;
        return (WIFSIGNALED(status) && WTERMSIG(status) == signal) ||
               (WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    pid_t pid = -1;
    int port = 0;         // 0: it did not start
    int exitStatus = -1;  // as waitpid gave it, once stopped
};

// Posts to a server on the loopback; status 0 when no answer came.
inline Answer postTo(int port, const std::string& endpoint, const std::string& body) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(60);
    auto res =
        client.Post(("/api/sync/" + endpoint).c_str(), body, "application/json; charset=utf-8");
    Answer a;
    if (!res) return a;
    a.status = res->status;
    a.raw = res->body;
    a.body = readJson(res->body).value_or(Value());
    return a;
}

enum class Backend { Sqlite, Postgres };

// The backend of the test running now (BothBackends sets it).
inline Backend& currentBackend() {
    static Backend backend = Backend::Sqlite;
    return backend;
}

inline std::string postgresServer() {
    const char* url = std::getenv("MEDORA_TEST_POSTGRES");
    return url ? url : "";
}

// A test suite run once on SQLite and once on PostgreSQL.
class BothBackends : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        currentBackend() = GetParam();
        if (GetParam() == Backend::Postgres && postgresServer().empty()) {
            GTEST_SKIP() << "No PostgreSQL server given: set MEDORA_TEST_POSTGRES to a "
                            "postgresql:// address (scripts/with-postgres does).";
        }
    }
    void TearDown() override { currentBackend() = Backend::Sqlite; }
};

inline std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

#define MEDORA_ON_BOTH_BACKENDS(suite)        \
    INSTANTIATE_TEST_SUITE_P(Backends, suite, \
                             ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName)

// Runs one statement on a PostgreSQL database; the first column of its first row, if any.
inline std::optional<std::string> postgresValue(const std::string& url, const std::string& sql) {
    PGconn* c = PQconnectdb(url.c_str());
    PGresult* r = PQexec(c, sql.c_str());
    std::optional<std::string> value;
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_COMMAND_OK;
    const std::string why = PQerrorMessage(c);
    if (ok && PQntuples(r) > 0 && !PQgetisnull(r, 0, 0)) value = PQgetvalue(r, 0, 0);
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error(sql + ": " + why);
    return value;
}

// A database of its own on the test server, with the schema, dropped afterwards.
class PostgresDatabase {
public:
    PostgresDatabase() {
        const std::string server = postgresServer();
        name = "medora_test_" + SyncCrypto::hex(SyncCrypto::randomBytes(6));
        postgresValue(server, "CREATE DATABASE " + name);
        url = server.substr(0, server.rfind('/') + 1) + name;
        PostgresSyncStorage::migrate(url);
    }
    ~PostgresDatabase() {
        try {
            postgresValue(postgresServer(), "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
        } catch (const std::exception&) {
        }
    }
    std::string name;
    std::string url;
};

// Where the current backend keeps a test's data: a SQLite file in dir, or a new database.
class TestDatabase {
public:
    explicit TestDatabase(const TempDir& dir) {
        if (currentBackend() == Backend::Postgres)
            postgres = std::make_unique<PostgresDatabase>();
        else
            file = dir.file("sync.db");
    }
    // What --db takes.
    const std::string& address() const { return postgres ? postgres->url : file; }
    std::unique_ptr<SyncStorage> open() const { return openSyncStorage(address()); }
    // The number a counting query answers, e.g. "SELECT count(*) FROM versions".
    int64_t count(const std::string& sql) const {
        if (postgres) return std::stoll(postgresValue(postgres->url, sql).value_or("0"));
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
        sqlite3_step(stmt);
        int64_t n = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return n;
    }

    std::unique_ptr<PostgresDatabase> postgres;
    std::string file;
};

inline HttpOptions loopbackOptions() {
    HttpOptions options;
    options.port = 0;
    options.threads = 8;
    return options;
}

class SyncServerFixture {
public:
    explicit SyncServerFixture(ServiceLimits limits = roomyLimits(),
                               HttpOptions options = loopbackOptions()) {
        storage = database.open();
        service = std::make_unique<SyncService>(*storage, limits, [this] { return now.load(); });
        http = std::make_unique<SyncHttpServer>(*service, options);
        port = http->bind();
        thread = std::thread([this] { http->run(); });
    }
    ~SyncServerFixture() { shutDown(); }

    void shutDown() {
        if (!http) return;
        http->stop();
        thread.join();
        http.reset();
        service.reset();
        storage.reset();
    }

    std::string dbPath() const { return dir.file("sync.db"); }
    int64_t count(const std::string& sql) const { return database.count(sql); }

    // Adds an account and returns its key.
    std::string addAccount(const std::string& name) {
        std::string key = newAccountKey();
        storage->addAccount(name, accountKeyHash(key), now);
        return key;
    }

    Answer post(const std::string& endpoint, const std::string& body) const {
        return postTo(port, endpoint, body);
    }

    TempDir dir;
    TestDatabase database{dir};
    std::atomic<int64_t> now{kStartMillis};
    std::unique_ptr<SyncStorage> storage;
    std::unique_ptr<SyncService> service;
    std::unique_ptr<SyncHttpServer> http;
    int port = 0;
    std::thread thread;
};

inline SyncCredential credentialOf(const std::string& account, char device = 'a') {
    return {account, std::string(24, device), "diagnostic-medora"};
}

// Any distinct 64-hex blinded key per number.
inline std::string blindedKey(int n) {
    return SyncCrypto::hex(SyncCrypto::sha256(std::to_string(n)));
}

// A blob the server accepts as sealed, distinct per tag.
inline std::string fakeBlob(const std::string& tag) {
    std::string bytes = "nonce-bytes." + tag + ".tag-bytes-16....";
    return SyncCrypto::base64(asBytes(bytes));
}

inline std::string initBody(const SyncCredential& c, bool reset, uint8_t saltByte = 1) {
    return writeInitRequest(c,
                            {SyncCrypto::base64(Bytes(16, saltByte)),
                             fakeBlob("verifier" + std::to_string(saltByte)), reset, KdfParams{}});
}

}  // namespace medora::testing
