/*
 * Refills an account's bucket for the time passed, then spends one token or refuses.
 */
#include "rate_limiter.h"

#include <algorithm>

namespace medora {

bool RateLimiter::admit(int64_t account, int64_t nowMillis) {
    std::lock_guard lock(mutex_);
    auto [it, added] = buckets_.try_emplace(account, Bucket{burst_, nowMillis});
    Bucket& b = it->second;
    // A clock that steps back refills nothing.
    int64_t elapsed = std::max<int64_t>(0, nowMillis - b.lastMillis);
    b.tokens = std::min(burst_, b.tokens + static_cast<double>(elapsed) * perSecond_ / 1000.0);
    // Never moves back, or the same interval would refill twice.
    b.lastMillis = std::max(b.lastMillis, nowMillis);
    // A refusal keeps the fraction gathered so far.
    if (b.tokens < 1.0) return false;
    b.tokens -= 1.0;
    return true;
}

}  // namespace medora
