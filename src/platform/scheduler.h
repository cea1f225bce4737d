#pragma once
// Timers, and slow work off the owner thread. The desktop fills it with Qt; tests drive a
// manual one whose clock moves only when told, so no test sleeps.
//
//   scheduler.runInBackground([job] { job->pdf = render(job->content); },   // any thread
//                             [job] { show(job->pdf); },                    // owner thread
//                             [](const std::string& reason) { say(reason); });

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace medora {

class Scheduler {
public:
    using TimerId = uint64_t;
    // Receives the reason a piece of background work failed, on the owner thread.
    using Failed = std::function<void(const std::string& reason)>;
    virtual ~Scheduler() = default;

    // Calls fn on the owner thread after interval (and every interval when repeating).
    virtual TimerId startTimer(std::chrono::milliseconds interval, bool repeating,
                               std::function<void()> fn) = 0;
    virtual void cancelTimer(TimerId id) = 0;
    // Runs work away from the owner thread, then done on the owner thread. work must only touch
    // what it was given (an immutable snapshot); done applies the result. An exception thrown
    // by work (or by done) never leaves the scheduler: failed receives its sentence instead,
    // and done is not called after a failed work.
    virtual void runInBackground(std::function<void()> work, std::function<void()> done,
                                 Failed failed) = 0;
    // For work that reports its own failures through its result. Should it throw all the
    // same, the desktop drops the result and writes one line on stderr; the doubles of the
    // tests and the command line let the exception through.
    void runInBackground(std::function<void()> work, std::function<void()> done) {
        runInBackground(std::move(work), std::move(done), nullptr);
    }
};

}  // namespace medora
