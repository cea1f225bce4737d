#pragma once
// Requests per account as a token bucket: `burst` requests at once, refilled at `perSecond`.
// The time comes from the caller, so tests move it instead of waiting.

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace medora {

class RateLimiter {
public:
    RateLimiter(double perSecond, double burst) : perSecond_(perSecond), burst_(burst) {}
    // Takes one request's token; false when the account has none left.
    bool admit(int64_t account, int64_t nowMillis);

private:
    struct Bucket {
        double tokens;
        int64_t lastMillis;
    };
    double perSecond_;
    double burst_;
    std::mutex mutex_;
    std::unordered_map<int64_t, Bucket> buckets_;
};

}  // namespace medora
