/*
 * Stands between the controller and the inner storage backend so that disk work stays off the GUI
 * thread. Records read ahead by preload() wait in preloaded_ under the mutex until load() moves
 * them out, so preload() must finish before load() for its work to be used. Each save() queues a
 * job on the writer, which posts its outcome back to the GUI thread, where inFlight_ is counted
 * down.
 */
#include "ui/root/desktop_backend.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <exception>

namespace medora::ui {

DesktopBackend::DesktopBackend(std::unique_ptr<StorageBackend> inner) : inner_(std::move(inner)) {
    // One writer keeps the saves in order; each writes whole files.
    writer_.setMaxThreadCount(1);
    writer_.setExpiryTimeout(-1);
}

DesktopBackend::~DesktopBackend() {
    // A queued job uses inner_ through this, so the members may not go before the last job has
    // ended.
    writer_.waitForDone();
}

void DesktopBackend::preload(RecordStore fresh, const std::vector<std::string>& tables) {
    inner_->load(fresh, tables);
    inner_->prepareChecks(fresh);
    std::lock_guard lock(mutex_);
    preloaded_.emplace(std::move(fresh));
}

void DesktopBackend::load(RecordStore& into, const std::vector<std::string>& tables) {
    std::unique_lock lock(mutex_);
    if (!preloaded_) {
        lock.unlock();
        inner_->load(into, tables);
        return;
    }
    into = std::move(*preloaded_);
    preloaded_.reset();
}

SaveOutcome DesktopBackend::save(const ChangeSet& changes, const RecordStore& snapshot) {
    // The job reads this private copy, so later edits to the caller's store cannot leak into the
    // write.
    auto copy = std::make_shared<const RecordStore>(snapshot);
    std::weak_ptr<int> alive = alive_;
    ++inFlight_;
    writer_.start([this, changes, copy, alive] {
        SaveOutcome outcome;
        try {
            outcome = inner_->save(changes, *copy);
        } catch (const std::exception& e) {
            // Nothing may leave the writer thread: what could not be written is said so.
            outcome.unsaved = {"everything"};
            outcome.detail = e.what();
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, outcome = std::move(outcome), alive] {
                if (!alive.lock()) return;
                // Counted down before the callbacks, so writing() is already false while the last
                // outcome is handled. A save begun inside onWritten raises the count again and
                // holds onIdle back.
                --inFlight_;
                if (onWritten) onWritten(outcome);
                if (inFlight_ == 0 && onIdle) onIdle();
            },
            Qt::QueuedConnection);
    });
    SaveOutcome pending;
    pending.pending = true;
    return pending;
}

void DesktopBackend::flush() {
    writer_.waitForDone();
}

}  // namespace medora::ui
