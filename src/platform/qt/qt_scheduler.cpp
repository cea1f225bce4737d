/*
 * Runs timers on the scheduler's own thread and sends work to a thread pool, bringing the outcome
 * back by a queued call on the application object. Exceptions of the work are turned into text on
 * the pool thread; these and the ones done throws end in report(), which calls failed or prints a
 * line.
 */
#include "platform/qt/qt_scheduler.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <string>

namespace medora {

QtScheduler::QtScheduler(QThreadPool* pool) : pool_(pool ? pool : QThreadPool::globalInstance()) {}

QtScheduler::~QtScheduler() {
    for (auto& [id, timer] : timers_) delete timer.data();
}

Scheduler::TimerId QtScheduler::startTimer(std::chrono::milliseconds interval, bool repeating,
                                           std::function<void()> fn) {
    // Ids start at 1 and are not reused, so cancelling an old id cannot hit a newer timer.
    const TimerId id = ++next_;
    auto* timer = new QTimer(this);
    timer->setSingleShot(!repeating);
    timer->setInterval(interval);
    connect(timer, &QTimer::timeout, this, [this, id, repeating, fn = std::move(fn)] {
        // The entry goes before fn runs, so fn may start timers or cancel this id again without
        // harm.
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
        // The call may come from this timer's own timeout, and deleting it at once would destroy
        // the object that is still emitting.
        it->second->deleteLater();
    }
    timers_.erase(it);
}

namespace {

// What becomes of an exception when nobody asked to hear of it: one line for whoever runs the
// program from a terminal, and the program goes on.
void report(const Scheduler::Failed& failed, const std::string& reason) {
    if (failed) {
        try {
            failed(reason);
            return;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "medora: %s\n", e.what());
            return;
        }
    }
    std::fprintf(stderr, "medora: background work failed: %s\n", reason.c_str());
}

}  // namespace

void QtScheduler::runInBackground(std::function<void()> work, std::function<void()> done,
                                  Failed failed) {
    QPointer<QtScheduler> self(this);
    pool_->start([self, work = std::move(work), done = std::move(done),
                  failed = std::move(failed)]() mutable {
        std::optional<std::string> error;
        try {
            work();
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "an unknown error";
        }
        if (!done && !error) return;
        // The QPointer is read on the GUI thread only, where the scheduler is destroyed.
        QObject* context = QCoreApplication::instance();
        QMetaObject::invokeMethod(
            context,
            [self, done = std::move(done), failed = std::move(failed), error = std::move(error)] {
                if (!self) return;
                if (error) return report(failed, *error);
                try {
                    // done is set here: an empty one without an error returned early on the pool
                    // thread.
                    done();
                } catch (const std::exception& e) {
                    report(failed, e.what());
                }
            },
            Qt::QueuedConnection);
    });
}

void QtScheduler::waitForBackgroundWork() {
    // This covers everything in the pool, and the done calls already queued still need the event
    // loop to run.
    pool_->waitForDone();
}

}  // namespace medora
