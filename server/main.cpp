// medora-sync-server: the sync service, and the commands that manage its accounts and history.
//
//   medora-sync-server --db DB [--listen HOST:PORT] [--tls-cert F --tls-key F]
//                      [--threads N] [--rate PER_SECOND] [--burst N] [--per-address N]
//   medora-sync-server --db DB migrate               creates or updates the schema
//   medora-sync-server --db DB account add NAME      prints the new key, alone on its last line
//   medora-sync-server --db DB account revoke NAME
//   medora-sync-server --db DB prune [--days N]     drops replaced versions older than N days
//
// DB is a SQLite file, or a PostgreSQL database as postgresql://USER@HOST:PORT/NAME (libpq's
// form; a password is best kept in ~/.pgpass or PGPASSWORD, not on the command line).
//
// Exit codes: 0 success, 1 a refusal or failure (the sentence is on stderr), 2 wrong usage.

#include <pthread.h>
#include <charconv>
#include <chrono>
#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "postgres_sync_storage.h"
#include "sqlite_sync_storage.h"
#include "sync_http_server.h"

namespace {

using namespace medora;

constexpr const char* kUsage =
    "usage: medora-sync-server --db DB [--listen HOST:PORT] [--tls-cert FILE --tls-key FILE]\n"
    "                          [--threads N] [--rate PER_SECOND] [--burst N] [--per-address N]\n"
    "       medora-sync-server --db DB migrate\n"
    "       medora-sync-server --db DB account add NAME\n"
    "       medora-sync-server --db DB account revoke NAME\n"
    "       medora-sync-server --db DB prune [--days N]\n"
    "DB: a SQLite file, or postgresql://USER@HOST:PORT/NAME\n";

int64_t nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int usage() {
    std::cerr << kUsage;
    return 2;
}

std::optional<double> number(const std::string& text) {
    try {
        size_t used = 0;
        double v = std::stod(text, &used);
        if (used != text.size() || !(v > 0)) return std::nullopt;
        return v;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// SIGINT and SIGTERM, blocked in every thread; main() blocks them before the storage starts
// its own threads, which would otherwise take a signal and end the process on the spot.
sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

int serve(SyncStorage& storage, const HttpOptions& http, const ServiceLimits& limits) {
    // Signals go to one waiting thread, which stops the server from outside a signal handler;
    // the storage then closes its database as it should.
    sigset_t signals = stopSignals();

    SyncService service(storage, limits, nowMillis);
    SyncHttpServer server(service, http);
    int port = server.bind();
    std::thread waiter([&] {
        int signal = 0;
        sigwait(&signals, &signal);
        server.stop();
    });
    std::cout << "Listening on " << (server.tls() ? "https://" : "http://") << http.host << ":"
              << port << "/api/sync/" << std::endl;
    server.run();
    pthread_kill(waiter.native_handle(), SIGTERM);  // lets the waiter go when stop came otherwise
    waiter.join();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string db;
    HttpOptions http;
    ServiceLimits limits;
    std::vector<std::string> command;
    int days = 30;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool hasValue = i + 1 < args.size();
        if (a == "--db" && hasValue) {
            db = args[++i];
        } else if (a == "--listen" && hasValue) {
            const std::string& listen = args[++i];
            size_t colon = listen.rfind(':');
            if (colon == std::string::npos) return usage();
            const std::string portText = listen.substr(colon + 1);
            int port = -1;
            auto [end, error] =
                std::from_chars(portText.data(), portText.data() + portText.size(), port);
            if (error != std::errc() || end != portText.data() + portText.size() || port < 0 ||
                port > 65535)
                return usage();
            http.host = listen.substr(0, colon);
            http.port = port;
        } else if (a == "--tls-cert" && hasValue) {
            http.tlsCert = args[++i];
        } else if (a == "--tls-key" && hasValue) {
            http.tlsKey = args[++i];
        } else if (a == "--days" && hasValue) {
            // Whole days only: a fraction would reach back to nothing and drop every version.
            const std::string& text = args[++i];
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days);
            if (error != std::errc() || end != text.data() + text.size() || days < 1 ||
                days > 36500) {
                std::cerr << "--days takes a whole number of days from 1 to 36500.\n";
                return 2;
            }
        } else if ((a == "--threads" || a == "--rate" || a == "--burst" || a == "--per-address") &&
                   hasValue) {
            std::optional<double> v = number(args[++i]);
            if (!v) return usage();
            if (a == "--threads") http.threads = static_cast<size_t>(*v);
            if (a == "--per-address") http.connectionsPerAddress = static_cast<size_t>(*v);
            if (a == "--rate") limits.requestsPerSecond = *v;
            if (a == "--burst") limits.requestBurst = *v;
        } else if (a.rfind("--", 0) == 0) {
            return usage();
        } else {
            command.push_back(a);
        }
    }
    if (db.empty() || http.tlsCert.empty() != http.tlsKey.empty()) return usage();

    try {
        if (command.size() == 1 && command[0] == "migrate") {
            if (isPostgresUrl(db)) {
                std::cout << PostgresSyncStorage::migrate(db) << "\n";
            } else {
                SqliteSyncStorage created(db);  // a SQLite file is brought up to date on opening
                std::cout << "The database schema is up to date.\n";
            }
            return 0;
        }
        if (command.empty()) {
            sigset_t signals = stopSignals();
            pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        }
        std::unique_ptr<SyncStorage> opened = openSyncStorage(db);
        SyncStorage& storage = *opened;
        if (command.empty()) return serve(storage, http, limits);
        if (command.size() == 3 && command[0] == "account" && command[1] == "add") {
            std::string key = newAccountKey();
            if (!storage.addAccount(command[2], accountKeyHash(key), nowMillis())) {
                std::cerr << "An account named " << command[2] << " exists already.\n";
                return 1;
            }
            // Shown once: only its SHA-256 is stored.
            std::cout << "Account " << command[2] << " added. Its key (shown only now):\n"
                      << key << std::endl;
            return 0;
        }
        if (command.size() == 3 && command[0] == "account" && command[1] == "revoke") {
            if (!storage.revokeAccount(command[2])) {
                std::cerr << "No active account is named " << command[2] << ".\n";
                return 1;
            }
            std::cout << "Account " << command[2] << " revoked.\n";
            return 0;
        }
        if (command.size() == 1 && command[0] == "prune") {
            int64_t removed = storage.prune(nowMillis() - int64_t{days} * 24 * 3600 * 1000);
            std::cout << "Removed " << removed << " replaced versions older than " << days
                      << " days.\n";
            return 0;
        }
        return usage();
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
