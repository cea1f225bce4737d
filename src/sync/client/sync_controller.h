#pragma once
// The controller's side of sync: when runs start (at start-up, 8 s after saves, every ten
// minutes, on demand), running them in the background on a snapshot, and applying what they
// brought on the owner thread through AppController::change with applyingRemote set.
//
//   SyncController sync(app, engine);
//   sync.start();                                    // runs at once when sync is on
//   sync.enableSync(password, false, [](auto error) { ... });

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/app_controller.h"
#include "sync/client/sync_engine.h"

namespace medora {

struct SyncOutcome {
    size_t applied = 0;
    size_t pushed = 0;
    std::optional<std::string> error;
    bool deletionsHeld = false;
    bool serverLostChanges = false;
    std::vector<Renumbered> renumbered;
    SyncTiming timing;
    std::exception_ptr failure;  // an internal error, not a SyncError
};

class SyncController {
public:
    static constexpr std::chrono::milliseconds kPeriodicInterval{600000};

    SyncController(AppController& app, SyncEngine& engine);
    ~SyncController();
    SyncController(const SyncController&) = delete;
    SyncController& operator=(const SyncController&) = delete;

    // Loads the engine; when sync is on, starts the periodic timer and one run.
    void start();
    // One run unless one is under way or sync is off; done (if given) hears how it went.
    void syncNow(SyncRunOptions options = {}, std::function<void(const SyncOutcome&)> done = {});
    // Turn-on exchange in the background, then the first run; done gets the error, if any.
    void enableSync(std::string password, bool reset,
                    std::function<void(std::optional<std::string> error)> done = {});
    void turnOffSync();

    bool syncing() const { return syncing_; }
    bool isOn() const { return engine_.isOn(); }
    SyncEngine& engine() { return engine_; }
    // Tables the storage set aside as unreadable: the run pushes no deletions for them.
    std::function<std::set<std::string>()> tablesSetAside;
    // The status line of the sync card, translated.
    std::string statusText() const;
    void addListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
    std::optional<uint64_t> periodicTimer() const { return periodicTimer_; }
    const std::optional<std::string>& lastNotice() const { return lastNotice_; }

private:
    void notify();
    void restartPeriodic();
    void stopTimers();

    AppController& app_;
    SyncEngine& engine_;
    bool syncing_ = false;
    // Moves with every enable and turn-off, so a run started before finds its state replaced.
    uint64_t generation_ = 0;
    std::optional<uint64_t> periodicTimer_;
    std::optional<std::string> lastNotice_;
    std::vector<std::function<void()>> listeners_;
    // Cleared on destruction so late background results find nobody to report to.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace medora
