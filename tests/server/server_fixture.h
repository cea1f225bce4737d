#pragma once
// A sync server on 127.0.0.1 (a free port) over a temporary SQLite file, with a clock the test
// moves, and a client that posts to it.

#include <httplib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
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

class SyncServerFixture {
public:
    explicit SyncServerFixture(ServiceLimits limits = roomyLimits()) {
        storage = std::make_unique<SqliteSyncStorage>(dbPath());
        service = std::make_unique<SyncService>(*storage, limits, [this] { return now.load(); });
        HttpOptions options;
        options.port = 0;
        options.threads = 8;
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

    // Adds an account and returns its key.
    std::string addAccount(const std::string& name) {
        std::string key = newAccountKey();
        storage->addAccount(name, accountKeyHash(key), now);
        return key;
    }

    Answer post(const std::string& endpoint, const std::string& body) const {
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

    TempDir dir;
    std::atomic<int64_t> now{kStartMillis};
    std::unique_ptr<SqliteSyncStorage> storage;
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
