#pragma once
// The controller's side of sync: when runs start (at start-up, 8 s after saves, every ten
// minutes, on demand), running them in the background on a snapshot, and applying what they
// brought on the owner thread through AppController::change. It owns its timers and hears the
// store's changes as any listener does; the changes a run brings itself start no timer.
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

// What the turn-on form gives: a service and account key other than the known ones, when set.
struct SyncSetup {
    std::string password;
    bool reset = false;
    std::string serviceUrl;
    std::string accountKey;
};

struct SyncOutcome {
    size_t applied = 0;
    size_t pushed = 0;
    std::optional<std::string> error;
    bool deletionsHeld = false;
    bool serverLostChanges = false;
    std::vector<Renumbered> renumbered;
    std::vector<Renumbered> sharedNumbers;
    SyncTiming timing;
    std::exception_ptr failure;  // an internal error, not a SyncError
};

class SyncController {
public:
    static constexpr std::chrono::milliseconds kPeriodicInterval{600000};
    static constexpr std::chrono::milliseconds kPendingDelay{8000};

    SyncController(AppController& app, SyncEngine& engine);
    ~SyncController();
    SyncController(const SyncController&) = delete;
    SyncController& operator=(const SyncController&) = delete;

    // Loads the engine in the background (with `alsoInBackground` first, if given); then, when
    // sync is on, starts the periodic timer and one run.
    void start(std::function<void()> alsoInBackground = {});
    // False while start() reads the engine's state: until then sync counts as off and cannot
    // be enabled.
    bool ready() const { return !starting_; }
    // One run unless one is under way or sync is off; done (if given) hears how it went.
    void syncNow(SyncRunOptions options = {}, std::function<void(const SyncOutcome&)> done = {});
    // Turn-on exchange in the background, then the first run; done gets the error, if any.
    void enableSync(std::string password, bool reset,
                    std::function<void(std::optional<std::string> error)> done = {});
    void enableSync(SyncSetup setup, std::function<void(std::optional<std::string> error)> done);
    void turnOffSync();

    bool syncing() const { return syncing_; }
    // The turn-on exchange (key derivation, the service) is under way.
    bool enabling() const { return enabling_; }
    bool isOn() const { return !starting_ && engine_.isOn(); }
    // The run's own changes are being applied to the store.
    bool applyingRemote() const { return applyingRemote_; }
    std::optional<uint64_t> pendingTimer() const { return pendingTimer_; }
    // Whether the keys live only until the program ends (no secure store could keep them).
    std::function<bool()> keptForThisRunOnly;
    // Tells the listeners that something they show changed (the secure store gave up).
    void changed() { notify(); }
    SyncEngine& engine() { return engine_; }
    // Tables the storage set aside as unreadable: the run pushes no deletions for them.
    std::function<std::set<std::string>()> tablesSetAside;
    // The status line of the sync card, translated.
    std::string statusText() const;
    // Hears every change of what the sync card shows (on, syncing, the last run).
    uint64_t addListener(std::function<void()> listener) {
        listeners_.emplace_back(++nextListener_, std::move(listener));
        return nextListener_;
    }
    void removeListener(uint64_t id) {
        std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
    }
    std::optional<uint64_t> periodicTimer() const { return periodicTimer_; }
    const std::optional<std::string>& lastNotice() const { return lastNotice_; }

private:
    void notify();
    void restartPeriodic();
    void stopTimers();
    void heard(const ChangeSet& changes);

    AppController& app_;
    SyncEngine& engine_;
    AppController::ListenerId listener_ = 0;
    bool started_ = false;
    bool starting_ = false;
    bool syncing_ = false;
    bool enabling_ = false;
    bool applyingRemote_ = false;
    std::optional<uint64_t> pendingTimer_;
    // Moves with every enable and turn-off, so a run started before finds its state replaced.
    uint64_t generation_ = 0;
    std::optional<uint64_t> periodicTimer_;
    std::optional<std::string> lastNotice_;
    uint64_t nextListener_ = 0;
    std::vector<std::pair<uint64_t, std::function<void()>>> listeners_;
    // Cleared on destruction so late background results find nobody to report to.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace medora
