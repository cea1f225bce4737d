#pragma once
// The Scheduler of the desktop: timers on the GUI thread's event loop, background work on a
// thread pool whose results come back to the GUI thread through its event queue.

#include <QObject>
#include <QPointer>
#include <map>

#include "platform/scheduler.h"

class QThreadPool;
class QTimer;

namespace medora {

class QtScheduler : public QObject, public Scheduler {
public:
    // Work runs on `pool`, or on Qt's global pool when none is given.
    explicit QtScheduler(QThreadPool* pool = nullptr);
    ~QtScheduler() override;

    TimerId startTimer(std::chrono::milliseconds interval, bool repeating,
                       std::function<void()> fn) override;
    void cancelTimer(TimerId id) override;
    using Scheduler::runInBackground;
    // A `done` or `failed` that arrives after this scheduler is gone is dropped.
    void runInBackground(std::function<void()> work, std::function<void()> done,
                         Failed failed) override;
    // Waits until no background work is left; for the end of the program.
    void waitForBackgroundWork();

private:
    QThreadPool* pool_;
    TimerId next_ = 0;
    std::map<TimerId, QPointer<QTimer>> timers_;
};

}  // namespace medora
