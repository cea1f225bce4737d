#pragma once
// Scheduler doubles. Timers fire only when advance() moves the manual clock past them, so tests
// need neither threads nor sleeps.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "manual_clock.h"
#include "platform/scheduler.h"

namespace medora::testing {

// Background work runs at once, on the calling thread.
class ManualScheduler : public Scheduler {
public:
    explicit ManualScheduler(ManualClock& clock) : clock_(clock) {}
    TimerId startTimer(std::chrono::milliseconds interval, bool repeating,
                       std::function<void()> fn) override;
    void cancelTimer(TimerId id) override;
    using Scheduler::runInBackground;
    // Without a `failed`, an exception of the work reaches the test.
    void runInBackground(std::function<void()> work, std::function<void()> done,
                         Failed failed) override;
    void advance(std::chrono::milliseconds by);
    size_t activeTimers() const { return timers_.size(); }

private:
    struct Timer {
        int64_t dueMicros;
        int64_t intervalMicros;
        bool repeating;
        std::function<void()> fn;
    };
    ManualClock& clock_;
    TimerId next_ = 0;
    std::map<TimerId, Timer> timers_;
};

// Background work waits until the test delivers it, so a test can let a result arrive late
// (after its screen closed, after the store changed).
class QueuedScheduler : public ManualScheduler {
public:
    using ManualScheduler::ManualScheduler;
    using Scheduler::runInBackground;
    void runInBackground(std::function<void()> work, std::function<void()> done,
                         Failed failed) override;
    size_t pending() const { return queue_.size(); }
    // Runs the oldest queued work and then its done; false when none waits.
    bool deliverNext();

private:
    struct Job {
        std::function<void()> work;
        std::function<void()> done;
        Failed failed;
    };
    std::vector<Job> queue_;
};

}  // namespace medora::testing
