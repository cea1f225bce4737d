#pragma once
// A Scheduler for one-shot tools such as the command line, which exit before any timer would
// be due. It needs nothing of the operating system, so it sits beside the interface.

#include "platform/scheduler.h"

namespace medora {

// Runs background work at once on the calling thread; timers never fire.
class InlineScheduler : public Scheduler {
public:
    TimerId startTimer(std::chrono::milliseconds, bool, std::function<void()>) override {
        return ++next_;
    }
    void cancelTimer(TimerId) override {}
    void runInBackground(std::function<void()> work, std::function<void()> done) override {
        work();
        if (done) done();
    }

private:
    TimerId next_ = 0;
};

}  // namespace medora
