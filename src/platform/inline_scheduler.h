#pragma once
// A Scheduler for one-shot tools such as the command line, which exit before any timer would
// be due. It needs nothing of the operating system, so it sits beside the interface.

#include <exception>

#include "platform/scheduler.h"

namespace medora {

// Runs background work at once on the calling thread; timers never fire. Without a `failed`
// an exception of the work goes on to the caller, as any call's would.
class InlineScheduler : public Scheduler {
public:
    using Scheduler::runInBackground;
    TimerId startTimer(std::chrono::milliseconds, bool, std::function<void()>) override {
        return ++next_;
    }
    void cancelTimer(TimerId) override {}
    void runInBackground(std::function<void()> work, std::function<void()> done,
                         Failed failed) override {
        if (!failed) {
            work();
            if (done) done();
            return;
        }
        try {
            work();
            if (done) done();
        } catch (const std::exception& e) {
            failed(e.what());
        }
    }

private:
    TimerId next_ = 0;
};

}  // namespace medora
