#pragma once
// Timers, and slow work off the owner thread. The desktop fills it with Qt; tests drive a
// manual one whose clock moves only when told, so no test sleeps.

#include <chrono>
#include <cstdint>
#include <functional>

namespace medora {

class Scheduler {
public:
    using TimerId = uint64_t;
    virtual ~Scheduler() = default;

    // Calls fn on the owner thread after interval (and every interval when repeating).
    virtual TimerId startTimer(std::chrono::milliseconds interval, bool repeating,
                               std::function<void()> fn) = 0;
    virtual void cancelTimer(TimerId id) = 0;
    // Runs work away from the owner thread, then done on the owner thread. work must only touch
    // what it was given (an immutable snapshot); done applies the result.
    virtual void runInBackground(std::function<void()> work, std::function<void()> done) = 0;
};

}  // namespace medora
