/*
 * Decides when a sync run starts and carries its data between threads. Saves, the periodic timer,
 * start() and a finished turn-on lead to syncNow(), which takes a snapshot on the owner thread,
 * runs the exchange in the background and applies the result back on the owner thread. Flags admit
 * one run and one turn-on at a time, and both are refused while start() is loading. Each
 * completion checks alive_ before it touches the controller, and a run's completion also compares
 * generation_, so a result from an earlier setup is dropped.
 */
#include "sync/client/sync_controller.h"

#include <algorithm>
#include <ctime>

#include "base/errors.h"
#include "l10n/translate.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/scheduler.h"
#include "sync/sync_error.h"

namespace medora {

namespace {
const char* const kStateNotSavedMessage =
    translatable("The sync state could not be saved. Sync will try again later.");
}  // namespace

SyncController::SyncController(AppController& app, SyncEngine& engine)
    : app_(app), engine_(engine) {
    listener_ = app_.addListener([this](const ChangeSet& changes) { heard(changes); });
}

SyncController::~SyncController() {
    *alive_ = false;
    // The timer callbacks and the store listener hold a bare this and do not look at alive_, so
    // both must be withdrawn here.
    stopTimers();
    app_.removeListener(listener_);
}

void SyncController::heard(const ChangeSet& changes) {
    // Applying a run's result changes the store and so comes back here; without the flag every run
    // that brought records would schedule another.
    if (applyingRemote_ || !isOn()) return;
    // Reading the files again is no change to send.
    if (changes.reloaded && changes.tables.empty() && !changes.settings && changes.counters.empty())
        return;
    // Restarted by every save, so a burst of edits gives one run.
    if (pendingTimer_) app_.scheduler().cancelTimer(*pendingTimer_);
    // Saves at 0, 3 and 6 seconds give one run at 14 seconds.
    pendingTimer_ = app_.scheduler().startTimer(kPendingDelay, false, [this] {
        // The timer has fired, so its id is dropped before a later save or stopTimers() could
        // cancel it again.
        pendingTimer_.reset();
        syncNow();
    });
}

void SyncController::notify() {
    // Listeners may add or remove entries while they are called, which would invalidate a loop
    // over the live list. One added during the round is first called in the next.
    auto copy = listeners_;
    for (auto& [id, fn] : copy) {
        // One listener's reaction may remove another (a page closed).
        bool present = std::any_of(listeners_.begin(), listeners_.end(),
                                   [id = id](const auto& entry) { return entry.first == id; });
        if (present) fn();
    }
}

void SyncController::restartPeriodic() {
    if (periodicTimer_) app_.scheduler().cancelTimer(*periodicTimer_);
    periodicTimer_ = app_.scheduler().startTimer(kPeriodicInterval, true, [this] { syncNow(); });
}

void SyncController::stopTimers() {
    if (periodicTimer_) app_.scheduler().cancelTimer(*periodicTimer_);
    periodicTimer_.reset();
    if (pendingTimer_) app_.scheduler().cancelTimer(*pendingTimer_);
    pendingTimer_.reset();
}

void SyncController::start(std::function<void()> alsoInBackground) {
    if (started_ || starting_) return;
    starting_ = true;
    auto alive = alive_;
    // The job gets the engine alone and not the controller. alive_ guards only the completion, so
    // the engine itself must outlive the load.
    SyncEngine* engine = &engine_;
    // The state file and the secure store are read away from the owner thread; nothing on it
    // touches the engine until the load is done.
    app_.scheduler().runInBackground(
        [engine, extra = std::move(alsoInBackground)] {
            // Runs before the load so that it can prepare what the load reads, such as preloaded
            // secrets.
            if (extra) extra();
            engine->load();
        },
        [this, alive] {
            if (!*alive) return;
            // Cleared before syncNow(), because isOn() answers false while it is set and the first
            // run would not start.
            starting_ = false;
            started_ = true;
            notify();
            if (!engine_.isOn()) return;
            restartPeriodic();
            syncNow();
        });
}

namespace {
// Shared by the two halves of a run: the background half fills result or failure, and the
// completion reads them afterwards, so no lock is needed.
struct RunJob {
    std::shared_ptr<RecordStore> snapshot;
    PreparedRun prepared;
    SyncRunOptions options;
    SyncRunResult result;
    std::exception_ptr failure;
};
}  // namespace

void SyncController::syncNow(SyncRunOptions options, std::function<void(const SyncOutcome&)> done) {
    // A refused call returns without calling done; a caller that depends on done must check for a
    // run under way first.
    if (syncing_ || !isOn()) return;
    auto job = std::make_shared<RunJob>();
    try {
        // Done before syncing_ is set, so the early return has no flag to undo.
        job->prepared = engine_.prepareRun();
    } catch (const SyncError& e) {
        if (done) done(SyncOutcome{0, 0, e.what()});
        return;
    }
    // Records of a table that was emptied as unreadable are missing, not deleted. The callback's
    // answer replaces any tables the caller put in the options, while the storage notices add to
    // them.
    if (tablesSetAside) {
        options.keepTables = tablesSetAside();
    } else {
        for (const StorageNotice& notice : app_.storageNotices())
            if (!notice.emptiedTable.empty()) options.keepTables.insert(notice.emptiedTable);
    }
    job->options = std::move(options);
    // Copying the store copies a pointer per table; the run reads it in the background.
    job->snapshot = std::make_shared<RecordStore>(app_.store());
    syncing_ = true;
    notify();
    // Captured by reference, so the application controller must outlive the run. The client is
    // shared instead, which keeps it alive if the engine moves to another one meanwhile.
    const AppDefinition& definition = app_.definition();
    std::shared_ptr<const SyncClient> client = engine_.sharedClient();
    std::function<int64_t()> now = engine_.clock();
    auto alive = alive_;
    uint64_t generation = generation_;
    app_.scheduler().runInBackground(
        [job, &definition, client, now] {
            // Everything thrown is carried over in the job, so the completion still runs and
            // clears syncing_.
            try {
                LocalView view = takeLocalView(definition, *job->snapshot);
                SyncRunContext context{job->prepared.keys, *client, job->prepared.credential, now,
                                       job->prepared.lastRevision};
                job->result = runSync(view, job->prepared.state, context, job->options);
            } catch (...) {
                job->failure = std::current_exception();
            }
        },
        [this, job, alive, generation, done = std::move(done)] {
            if (!*alive) return;
            SyncOutcome outcome;
            outcome.failure = job->failure;
            // Turned off (or on afresh) while the run was away: its result belongs to nobody.
            if (!job->failure && engine_.isOn() && generation == generation_) {
                SyncRunResult& result = job->result;
                if (!result.heldDeletions.empty()) {
                    result.error = heldDeletionsMessage(app_.definition(), result.heldDeletions);
                    outcome.deletionsHeld = true;
                }
                std::vector<std::string> notices;
                if (result.serverLostChanges)
                    notices.push_back(translate(kServerLostChangesMessage));
                for (const Renumbered& r : result.renumbered) {
                    // A key such as invoices/12 gives the table invoices; without a slash the
                    // whole key is taken. A table the definition does not know is named as it
                    // stands.
                    std::string_view table = std::string_view(r.key).substr(0, r.key.find('/'));
                    const TableDef* def = app_.definition().findTable(table);
                    notices.push_back(translate(
                        "{number} was also used on another device; this {what} is now {new}.",
                        {{"number", r.from},
                         {"what", def ? translateLowered(def->singularLabel) : std::string(table)},
                         {"new", r.to}}));
                }
                for (const Renumbered& r : result.sharedNumbers)
                    notices.push_back(translate(kSharedNumberMessage, {{"number", r.from}}));
                outcome.renumbered = result.renumbered;
                outcome.sharedNumbers = result.sharedNumbers;
                // A run with nothing to report leaves the notice of an earlier run in place.
                if (!notices.empty()) {
                    std::string joined;
                    for (const std::string& n : notices) joined += (joined.empty() ? "" : "\n") + n;
                    lastNotice_ = joined;
                }
                outcome.serverLostChanges = result.serverLostChanges;
                outcome.applied = result.applied;
                outcome.pushed = result.pushed;
                outcome.timing = result.timing;
                if (!result.changes.empty()) {
                    // The store is changed before finishRun() records the run. If the change
                    // throws, the recorded state stays as it was instead of running ahead of the
                    // store, and both flags are put back, since a syncing_ left set would block
                    // every later run.
                    applyingRemote_ = true;
                    try {
                        app_.change([&](RecordStore& working) {
                            // The store may have been edited while the run was away, so the
                            // snapshot the run worked from is passed along with the current
                            // records.
                            applyRemoteChanges(app_.definition(), result.changes, working,
                                               job->snapshot.get());
                        });
                    } catch (...) {
                        applyingRemote_ = false;
                        syncing_ = false;
                        notify();
                        throw;
                    }
                    applyingRemote_ = false;
                }
                // Periodic runs stay off until a new turn-on starts the timer again.
                if (result.passwordChanged) stopTimers();
                try {
                    outcome.error = engine_.finishRun(result);
                } catch (const WriteError& e) {
                    // The records are saved; the next run compares against an older shadow and
                    // at worst sends some records again.
                    outcome.error = kStateNotSavedMessage;
                }
                if (outcome.error) outcome.error = translate(*outcome.error);
            }
            // Cleared before the callbacks, so that a listener or done may start another run. A
            // dropped result also gets here and reports an outcome without counts or error.
            syncing_ = false;
            notify();
            if (done) done(outcome);
        });
}

void SyncController::enableSync(std::string password, bool reset,
                                std::function<void(std::optional<std::string>)> done) {
    // The empty service address and account key stand for the ones already known.
    enableSync(SyncSetup{std::move(password), reset, {}, {}}, std::move(done));
}

void SyncController::enableSync(SyncSetup setup,
                                std::function<void(std::optional<std::string>)> done) {
    SyncCredential credential;
    std::shared_ptr<const SyncClient> client;
    try {
        // Thrown inside the try so that each refusal reaches done, translated, through the one
        // handler below.
        if (starting_) throw SyncError("Sync is starting. Try again in a moment.");
        // Comes before the isOn() test, which would otherwise judge an engine not yet loaded when
        // start() was never called.
        engine_.load();
        if (enabling_) throw SyncError(std::string(kTurnOffFirstMessage));
        if (engine_.isOn() && !setup.reset) throw SyncError(std::string(kTurnOffFirstMessage));
        SyncCrypto::checkPasswordLength(setup.password);
        if (!setup.serviceUrl.empty()) checkServiceUrl(setup.serviceUrl);
        // Credential and client are fetched on the owner thread, so the background exchange does
        // not touch the engine.
        credential = engine_.credential(setup.accountKey);
        client = engine_.clientFor(setup.serviceUrl);
    } catch (const SyncError& e) {
        if (done) done(translate(e.what()));
        return;
    }
    // A SyncError becomes a text for done; anything else is rethrown on the owner thread, and done
    // is then not called.
    struct EnableJob {
        std::optional<TurnedOn> turnedOn;
        std::optional<std::string> error;
        std::exception_ptr failure;
    };
    auto job = std::make_shared<EnableJob>();
    auto alive = alive_;
    enabling_ = true;
    notify();
    app_.scheduler().runInBackground(
        [job, client, credential, password = std::move(setup.password), reset = setup.reset] {
            try {
                job->turnedOn = turnOnExchange(*client, credential, password, reset);
            } catch (const SyncError& e) {
                job->error = e.what();
            } catch (...) {
                job->failure = std::current_exception();
            }
        },
        [this, job, alive, client, account = setup.accountKey, done = std::move(done)] {
            if (!*alive) return;
            enabling_ = false;
            if (job->failure) {
                notify();
                std::rethrow_exception(job->failure);
            }
            if (job->turnedOn) {
                try {
                    engine_.completeEnable(*job->turnedOn, client, account);
                    // Moves only once the new setup is in place, so a failed turn-on does not
                    // discard a run already under way.
                    ++generation_;
                } catch (const SyncError& e) {
                    job->error = e.what();
                }
            }
            if (job->error) {
                notify();
                if (done) done(translate(*job->error));
                return;
            }
            restartPeriodic();
            notify();
            // A run already under way finishes on its own; the next trigger syncs the new state.
            if (syncing_) {
                // syncNow() would return without calling done here, so done is answered directly.
                if (done) done(std::nullopt);
                return;
            }
            // Sync is already on at this point; an error passed to done now comes from the first
            // run, not from the turn-on.
            syncNow({}, [done](const SyncOutcome& outcome) {
                if (done) done(outcome.error);
            });
        });
}

void SyncController::turnOffSync() {
    // Without this, a run still away would look current if sync were turned on again before it
    // came back.
    ++generation_;
    stopTimers();
    engine_.forget();
    notify();
}

std::string SyncController::statusText() const {
    // The background load may be writing the engine's state at this moment, so it is not read.
    if (starting_) return {};
    const SyncState& state = engine_.state();
    if (isOn()) {
        if (syncing_) return translate("Syncing…");
        if (state.error) return translate(*state.error);
        if (!state.last) return translate("Sync is on.");
        // The last sync is kept in milliseconds: 90500 becomes 90 seconds.
        std::time_t seconds = static_cast<std::time_t>(*state.last / 1000);
        const std::tm local = localCalendar(seconds);
        // A text such as 09:05 takes five characters and the terminator, which fits in the eight.
        char time[8];
        std::snprintf(time, sizeof time, "%02d:%02d", local.tm_hour, local.tm_min);
        return translate("Sync is on. Last synced {time}.", {{"time", time}});
    }
    if (state.error) return translate(*state.error);
    return {};
}

}  // namespace medora
