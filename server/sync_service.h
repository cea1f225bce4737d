#pragma once
// The four endpoints of the sync service as a function from (endpoint, request body) to
// (status, answer body), with no HTTP in sight: the HTTP server, the tests and the fuzzer all
// call handle(). Every refusal answers {"error": "..."}; nothing of a request is logged.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "rate_limiter.h"
#include "sync_storage.h"

namespace medora {

struct ServiceLimits {
    size_t maxBodyBytes = 8 * 1024 * 1024;
    size_t pageSize = 500;
    double requestsPerSecond = 50;  // per account
    double requestBurst = 500;
};

struct ServiceAnswer {
    int status = 200;
    std::string body;
};

class SyncService {
public:
    using Clock = std::function<int64_t()>;  // milliseconds since 1970-01-01 UTC

    SyncService(SyncStorage& storage, ServiceLimits limits, Clock nowMillis);

    // endpoint: "state", "init", "pull" or "push".
    ServiceAnswer handle(std::string_view endpoint, std::string_view body);
    const ServiceLimits& limits() const { return limits_; }

private:
    SyncStorage& storage_;
    ServiceLimits limits_;
    Clock now_;
    RateLimiter rate_;
};

// A new account key: 32 random bytes, URL-safe Base64 (43 characters).
std::string newAccountKey();
KeyHash accountKeyHash(std::string_view key);

}  // namespace medora
