/*
 * Runs timers and background work on the calling thread, in an order the test controls. Timers sit
 * in a map with their due time, and advancing the clock fires them one by one; background jobs run
 * at once or, in the queued variant, when the test delivers them. Both variants run a job through
 * the same helper, so failures are reported alike.
 */
#include "manual_scheduler.h"

#include <exception>

namespace medora::testing {

namespace {

// Runs the work and its done as the desktop does: a failure of either goes to `failed` when
// there is one.
void runJob(const std::function<void()>& work, const std::function<void()>& done,
            const Scheduler::Failed& failed) {
    if (!failed) {
        work();
        if (done) done();
        return;
    }
    try {
        work();
    } catch (const std::exception& e) {
        // Returning here keeps `done` from running after failed work.
        return failed(e.what());
    }
    try {
        if (done) done();
    } catch (const std::exception& e) {
        failed(e.what());
    }
}

}  // namespace

Scheduler::TimerId ManualScheduler::startTimer(std::chrono::milliseconds interval, bool repeating,
                                               std::function<void()> fn) {
    int64_t micros = interval.count() * 1000;
    timers_[++next_] = Timer{clock_.nowMicros() + micros, micros, repeating, std::move(fn)};
    return next_;
}

void ManualScheduler::cancelTimer(TimerId id) {
    timers_.erase(id);
}

void ManualScheduler::runInBackground(std::function<void()> work, std::function<void()> done,
                                      Failed failed) {
    runJob(work, done, failed);
}

// Timers fire in order of due time, with the clock set to that time: a repeating 100 ms timer
// advanced by 250 ms fires at 100 and 200, and the clock ends at 250. On a tie the lower id goes
// first.
void ManualScheduler::advance(std::chrono::milliseconds by) {
    const int64_t end = clock_.nowMicros() + by.count() * 1000;
    for (;;) {
        auto due = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (it->second.dueMicros <= end &&
                (due == timers_.end() || it->second.dueMicros < due->second.dueMicros))
                due = it;
        if (due == timers_.end()) break;
        clock_.setMicros(due->second.dueMicros);
        // The function is copied and the timer rescheduled or erased before the call, because the
        // function may cancel its own timer or start others. The next round searches the map
        // afresh.
        auto fn = due->second.fn;
        if (due->second.repeating)
            due->second.dueMicros += due->second.intervalMicros;
        else
            timers_.erase(due);
        fn();
    }
    clock_.setMicros(end);
}

void QueuedScheduler::runInBackground(std::function<void()> work, std::function<void()> done,
                                      Failed failed) {
    queue_.push_back({std::move(work), std::move(done), std::move(failed)});
}

bool QueuedScheduler::deliverNext() {
    if (queue_.empty()) return false;
    Job job = std::move(queue_.front());
    // Taken off the queue first, so the job may queue more work while it runs.
    queue_.erase(queue_.begin());
    runJob(job.work, job.done, job.failed);
    return true;
}

}  // namespace medora::testing
