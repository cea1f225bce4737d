#include "platform/qt/qt_scheduler.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>

namespace medora {

QtScheduler::QtScheduler(QThreadPool* pool) : pool_(pool ? pool : QThreadPool::globalInstance()) {}

QtScheduler::~QtScheduler() {
    for (auto& [id, timer] : timers_) delete timer.data();
}

Scheduler::TimerId QtScheduler::startTimer(std::chrono::milliseconds interval, bool repeating,
                                           std::function<void()> fn) {
    const TimerId id = ++next_;
    auto* timer = new QTimer(this);
    timer->setSingleShot(!repeating);
    timer->setInterval(interval);
    connect(timer, &QTimer::timeout, this, [this, id, repeating, fn = std::move(fn)] {
        if (!repeating) cancelTimer(id);
        fn();
    });
    timers_[id] = timer;
    timer->start();
    return id;
}

void QtScheduler::cancelTimer(TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    if (it->second) {
        it->second->stop();
        it->second->deleteLater();
    }
    timers_.erase(it);
}

void QtScheduler::runInBackground(std::function<void()> work, std::function<void()> done) {
    QPointer<QtScheduler> self(this);
    pool_->start([self, work = std::move(work), done = std::move(done)]() mutable {
        work();
        if (!done) return;
        // The QPointer is read on the GUI thread only, where the scheduler is destroyed.
        QObject* context = QCoreApplication::instance();
        QMetaObject::invokeMethod(
            context,
            [self, done = std::move(done)] {
                if (self) done();
            },
            Qt::QueuedConnection);
    });
}

void QtScheduler::waitForBackgroundWork() {
    pool_->waitForDone();
}

}  // namespace medora
