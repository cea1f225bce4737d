// The engine's state file and keys, and the controller's timers and hooks, on a manual clock
// over a service in memory.

#include <gtest/gtest.h>

#include "base/json.h"
#include "fake_sync_service.h"
#include "memory_secure_store.h"
#include "store/json_folder_backend.h"
#include "sync/client/sync_controller.h"
#include "sync/client/sync_engine.h"
#include "test_support.h"

namespace medora::testing {
namespace {

using std::chrono::milliseconds;

constexpr const char* kPassword = "correct horse";

// A cloud copy made to the older figure, so joining derives quickly.
struct ExistingCopy {
    KdfParams kdf{"pbkdf2-sha256", kLegacyKdfIterations};
    Bytes salt = SyncCrypto::newSalt();
    // Uses `salt` and `kdf`, so it must stay declared after them: members are initialised in
    // declaration order.
    SyncKeys keys = SyncCrypto::deriveSyncKeys(kPassword, salt, kdf);
};
// The salt is random but made once per process, so the tests share one copy and one derivation.
const ExistingCopy& existingCopy() {
    static const ExistingCopy copy;
    return copy;
}

// Off and not joined, but the revision counter and the last agreed shadow outlive the
// membership: revisions keep growing and a re-join tells the changes made meanwhile.
void expectOffRemembering(const std::string& saved) {
    SyncState state = SyncState::fromJson(saved);
    EXPECT_FALSE(state.on);
    EXPECT_FALSE(state.verifier);
    EXPECT_FALSE(state.cursor);
    EXPECT_TRUE(state.shadow.empty());
    EXPECT_FALSE(state.joined);
    EXPECT_GT(state.revision, 0);
    EXPECT_TRUE(state.hasPrior);
}

// Joins a real controller and engine to a temporary data folder, manual time and the fake service.
// The service already holds a ready copy without items, so turning sync on here joins that copy
// and does not create one.
class SyncEngineTest : public ::testing::Test {
protected:
    SyncEngineTest() {
        const ExistingCopy& copy = existingCopy();
        service.state = StateAnswer{true, SyncCrypto::base64(copy.salt),
                                    SyncCrypto::makeVerifier(copy.keys), copy.kdf};
        secrets.set(kSyncAccountEntry, "account-key");
        app->loadAll();
    }

    // The cast is to a reference, so a backend of another kind throws std::bad_cast instead of
    // giving a null pointer.
    JsonFolderBackend& backend() { return dynamic_cast<JsonFolderBackend&>(app->backend()); }
    // Reads the folder anew on each call, so tests see what was really written; nullopt means that
    // there is no state file.
    std::optional<std::string> stateFile() {
        return backend().folder().readDataFile("sync-state.json");
    }
    void save(const std::string& name) {
        app->saveRecord(*app->newRecord(app->definition().tableByKey("people")), {{"name", name}});
    }
    std::optional<std::string> enable(const std::string& password = kPassword) {
        // Success is reported as nullopt, so the starting text keeps a callback that never ran
        // from looking like success. The callback writes to this local and must therefore run
        // before enable() returns, which holds with the manual scheduler but would not with a
        // queued one.
        std::optional<std::string> error = "not called";
        sync.enableSync(password, false, [&](std::optional<std::string> e) { error = e; });
        return error;
    }

    // The order of these members matters. Each initialiser uses earlier ones (`file` reaches the
    // folder through `app`), and destruction runs backwards, so the controller goes before the
    // engine and both go before the app, the service and the folder.
    TempDir dir;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    std::unique_ptr<AppController> app = makeApp(testDefinition(), clock, scheduler, dir.path());
    MemorySecureStore secrets;
    FakeSyncService service;
    DataFolderStateFile file{backend().folder()};
    // No connection is made to this address, because `service` answers and looks only at the last
    // segment. The manual clock counts microseconds, which are divided down to milliseconds.
    SyncEngine engine{{"test-app", file, secrets, service, "http://127.0.0.1:1/api/sync/",
                       [this] { return clock.nowMicros() / 1000; }}};
    SyncController sync{*app, engine};
};

TEST_F(SyncEngineTest, AStartWithoutStateIsOffAndStartsNoTimer) {
    sync.start();
    EXPECT_FALSE(sync.isOn());
    EXPECT_EQ(scheduler.activeTimers(), 0u);
    EXPECT_TRUE(service.requests.empty());
    EXPECT_EQ(sync.statusText(), "");
}

TEST_F(SyncEngineTest, EnableJoinsOrRefusesAndAFailureChangesNothing) {
    EXPECT_EQ(enable("short"), "Use at least 8 characters.");
    EXPECT_EQ(enable("wrong password"), "That is not the sync password set on your other device.");
    EXPECT_FALSE(sync.isOn());
    // Checked after two refused attempts and before the good one. The same engine then joins, so a
    // refusal leaves nothing behind that would block a later try.
    EXPECT_FALSE(stateFile());
    EXPECT_FALSE(secrets.entries.count(std::string(kSyncKeysEntry)));

    EXPECT_EQ(enable(), std::nullopt);
    EXPECT_TRUE(sync.isOn());
    EXPECT_TRUE(secrets.entries.count(std::string(kSyncKeysEntry)));
    EXPECT_TRUE(sync.periodicTimer());
    std::string saved = *stateFile();
    EXPECT_NE(saved.find("\"joined\":true"), std::string::npos);
    // The keys never reach the plain file.
    EXPECT_EQ(saved.find("\"k\""), std::string::npos);
    // rfind with position 0 tests for a prefix, which leaves the time of day out of the
    // comparison.
    EXPECT_EQ(sync.statusText().rfind("Sync is on. Last synced ", 0), 0u);

    sync.turnOffSync();
    EXPECT_FALSE(sync.isOn());
    expectOffRemembering(*stateFile());
    EXPECT_FALSE(secrets.entries.count(std::string(kSyncKeysEntry)));
    EXPECT_EQ(scheduler.activeTimers(), 0u);
}

TEST_F(SyncEngineTest, ABurstOfSavesGivesOneRunEightSecondsAfterTheLast) {
    ASSERT_EQ(enable(), std::nullopt);
    // Turning sync on already pulls, so the test compares with this count and not with zero.
    size_t pulls = service.count("pull");
    save("A");
    scheduler.advance(milliseconds(2000));
    save("B");
    scheduler.advance(milliseconds(2000));
    save("C");
    // The saves fall at 0, 2000 and 4000 ms, and each one restarts the wait, so the run is due at
    // 12000. This step stops at 11999, and the next millisecond sets it off.
    scheduler.advance(milliseconds(7999));
    EXPECT_EQ(service.count("pull"), pulls);
    scheduler.advance(milliseconds(1));
    EXPECT_EQ(service.count("pull"), pulls + 1);
    EXPECT_EQ(service.items.size(), 3u + 2u);  // three people, settings and counters
    EXPECT_FALSE(sync.pendingTimer());
    // Reading the files again sends nothing; a restored store is a change like any other.
    app->loadAll();
    EXPECT_FALSE(sync.pendingTimer());
    app->replaceAll(std::make_unique<RecordStore>(app->store()));
    EXPECT_TRUE(sync.pendingTimer());
    // Turned off, saves start no timer, and the one waiting is gone.
    sync.turnOffSync();
    EXPECT_FALSE(sync.pendingTimer());
    save("D");
    EXPECT_FALSE(sync.pendingTimer());
    EXPECT_EQ(scheduler.activeTimers(), 0u);
}

TEST_F(SyncEngineTest, ARunThatAppliedRemoteChangesSchedulesNoOther) {
    ASSERT_EQ(enable(), std::nullopt);
    // Another device adds a record.
    const SyncKeys& keys = existingCopy().keys;
    ValueMap plain;
    plain.set("key", "people/remote1");
    plain.set("json", R"({"name":"From B"})");
    std::string k = SyncCrypto::blindRecordKey(keys, "people/remote1");
    // Planted directly, as if another device had pushed it: blinded and sealed with the shared
    // keys. It takes the next sequence number, because an item at or below the engine's cursor
    // would not be returned by the next pull.
    service.items[k] = {k, 1, false, SyncCrypto::sealText(keys, writeJson(Value(plain))),
                        ++service.seq};
    size_t saves = 0;
    app->addListener([&](const ChangeSet&) { ++saves; });
    SyncOutcome outcome;
    sync.syncNow({}, [&](const SyncOutcome& o) { outcome = o; });
    EXPECT_EQ(outcome.applied, 1u);
    // The remote changes reach listeners as a single change set, and through the same notification
    // as local saves.
    EXPECT_EQ(saves, 1u);
    EXPECT_TRUE(app->store().getRecord("people", "remote1"));
    // Applying the item changed the store, which would normally start the delay. Were it to start
    // here, each received change would set off another run.
    EXPECT_FALSE(sync.pendingTimer());
    EXPECT_FALSE(sync.applyingRemote());
    EXPECT_FALSE(sync.syncing());
    // The periodic timer runs sync again after ten minutes.
    size_t pulls = service.count("pull");
    scheduler.advance(SyncController::kPeriodicInterval);
    EXPECT_EQ(service.count("pull"), pulls + 1);
}

TEST_F(SyncEngineTest, FailuresAreRecordedAndAChangedPasswordTurnsSyncOff) {
    ASSERT_EQ(enable(), std::nullopt);
    save("Kept");
    // The fake now throws HttpError. The run must turn that into an error in the outcome, with
    // sync still on and the unsent record still in the store.
    service.down = true;
    SyncOutcome outcome;
    sync.syncNow({}, [&](const SyncOutcome& o) { outcome = o; });
    EXPECT_EQ(outcome.error, "No connection. Sync will try again later.");
    EXPECT_TRUE(sync.isOn());
    EXPECT_EQ(sync.statusText(), "No connection. Sync will try again later.");
    EXPECT_EQ(app->store().countOf("people"), 1u);

    service.down = false;
    // Only the verifier changes while the salt stays, so the engine has to notice by the verifier
    // that the keys it stored no longer fit.
    service.state->verifier = SyncCrypto::makeVerifier(
        SyncCrypto::deriveSyncKeys("a new password", existingCopy().salt, existingCopy().kdf));
    sync.syncNow({}, [&](const SyncOutcome& o) { outcome = o; });
    EXPECT_FALSE(sync.isOn());
    expectOffRemembering(*stateFile());
    // The reason is kept in the state file along with the switch to off, so it can still be shown
    // after a restart.
    EXPECT_EQ(SyncState::fromJson(*stateFile()).error,
              "The sync password was changed on another device. Turn sync on again with the new "
              "password.");
    EXPECT_EQ(scheduler.activeTimers(), 0u);
    EXPECT_EQ(app->store().countOf("people"), 1u);
}

TEST_F(SyncEngineTest, KeysLeftInAnOlderStateFileMoveToTheSecureStore) {
    const SyncKeys& keys = existingCopy().keys;
    // Builds a state file that holds the two keys in plain base64 as "k" and "m". The verifier
    // matches these keys, so the membership is still valid and sync can stay on once they have
    // moved.
    ValueMap state;
    state.set("on", true);
    state.set("v", service.state->verifier);
    state.set("cursor", 0);
    state.set("shadow", ValueMap{});
    state.set("k", SyncCrypto::base64(keys.contentKey));
    state.set("m", SyncCrypto::base64(keys.blindingKey));
    // Must be written before start(), which is where the engine picks up an existing membership.
    backend().folder().writeDataText("sync-state.json", writeJson(Value(state)));
    sync.start();
    EXPECT_TRUE(sync.isOn());
    EXPECT_TRUE(secrets.entries.count(std::string(kSyncKeysEntry)));
    EXPECT_EQ(stateFile()->find("\"k\""), std::string::npos);
    EXPECT_EQ(service.count("pull"), 1u);  // start-up runs at once
}

TEST_F(SyncEngineTest, ALargeDeletionWaitsForTheUser) {
    ASSERT_EQ(enable(), std::nullopt);
    std::vector<RecordPtr> records;
    for (int i = 0; i < 40; ++i) {
        auto r = app->newRecord(app->definition().tableByKey("people"), {{"name", "P"}});
        records.push_back(r);
    }
    app->putRecords(records);
    // Sends all 40 records first, so the 30 removals below concern items that the service already
    // holds.
    sync.syncNow();
    app->change([&](RecordStore& s) {
        for (int i = 0; i < 30; ++i) s.removeRecord("people", records[i]->id);
    });
    size_t pushes = service.count("push");
    SyncOutcome outcome;
    sync.syncNow({}, [&](const SyncOutcome& o) { outcome = o; });
    EXPECT_TRUE(outcome.deletionsHeld);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->rfind("This sync would delete 30 ", 0), 0u);
    // The whole push is held back and not just the deletions beyond some limit, so the service is
    // left as it was.
    EXPECT_EQ(service.count("push"), pushes);
    SyncRunOptions confirmed;
    // The consent is an option of this one run; without it the same deletions were held just
    // above.
    confirmed.allowDeletions = true;
    sync.syncNow(confirmed, [&](const SyncOutcome& o) { outcome = o; });
    EXPECT_FALSE(outcome.error);
    size_t deleted = 0;
    // A deletion reaches the service as an item with `del` set and does not remove the entry, so
    // other devices can still pull it. Adding the flags counts them.
    for (const auto& item : service.ordered()) deleted += item.del;
    EXPECT_EQ(deleted, 30u);
}

// Unlike the fixture's scheduler, this one keeps finished work waiting until deliverNext(), so the
// test can act between the start of a run and the arrival of its result.
TEST(SyncControllerQueued, ARunUnderWayBlocksAnotherAndDiesWithATurnOff) {
    TempDir dir;
    ManualClock clock;
    QueuedScheduler scheduler{clock};
    auto app = makeApp(testDefinition(), clock, scheduler, dir.path());
    app->loadAll();
    MemorySecureStore secrets;
    secrets.set(kSyncAccountEntry, "account-key");
    FakeSyncService service;
    const ExistingCopy& copy = existingCopy();
    service.state = StateAnswer{true, SyncCrypto::base64(copy.salt),
                                SyncCrypto::makeVerifier(copy.keys), copy.kdf};
    DataFolderStateFile file{dynamic_cast<JsonFolderBackend&>(app->backend()).folder()};
    SyncEngine engine{{"test-app", file, secrets, service, "http://127.0.0.1:1/api/sync/",
                       [&] { return clock.nowMicros() / 1000; }}};
    SyncController sync{*app, engine};
    sync.enableSync(kPassword, false);
    ASSERT_TRUE(scheduler.deliverNext());  // the turn-on exchange; the first run is queued
    ASSERT_TRUE(sync.syncing());
    ASSERT_TRUE(scheduler.deliverNext());
    EXPECT_FALSE(sync.syncing());

    sync.syncNow();
    EXPECT_TRUE(sync.syncing());
    sync.syncNow();  // "Sync now" while a run is under way does nothing
    // Only the first run's result is waiting. A second entry would mean that two runs could work
    // on the same state at once.
    EXPECT_EQ(scheduler.pending(), 1u);
    // Sync is turned off while a result is still queued. Delivering it afterwards must neither
    // turn sync on again nor write the old membership back to the state file, which the last check
    // reads.
    sync.turnOffSync();
    ASSERT_TRUE(scheduler.deliverNext());
    EXPECT_FALSE(sync.isOn());
    EXPECT_FALSE(sync.syncing());
    expectOffRemembering(*file.read());
}

}  // namespace
}  // namespace medora::testing
