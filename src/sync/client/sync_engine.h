#pragma once
// The device side of sync between runs: the keys, the state in "sync-state.json", turning sync
// on and off. Every member runs on the owner thread; the slow halves (key derivation, the
// network) are the free functions of sync_run.h, which the controller runs in the background.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/http_client.h"
#include "platform/secure_store.h"
#include "sync/client/sync_client.h"
#include "sync/client/sync_run.h"
#include "sync/client/sync_state.h"

namespace medora {

class DataFolder;

inline constexpr std::string_view kSyncKeysEntry = "qv.sync.v1";
inline constexpr std::string_view kSyncAccountEntry = "qv.sync.account.v1";
// The service this device syncs with, when the user named one other than the built-in.
inline constexpr std::string_view kSyncServerEntry = "qv.sync.server.v1";
inline constexpr std::string_view kDeviceIdEntry = "qv.device.v1";
inline constexpr std::string_view kSyncStateFile = "sync-state.json";
inline constexpr std::string_view kNoAccountMessage =
    "Enter the account key of your sync service first.";
inline constexpr std::string_view kKeysNotKeptMessage =
    "The sync keys could not be kept on this computer. Sync was not turned on.";

// Where the state lives: the data folder, or memory in tests.
class SyncStateFile {
public:
    virtual ~SyncStateFile() = default;
    virtual std::optional<std::string> read() = 0;
    virtual void write(const std::string& text) = 0;  // throws WriteError
};

// The file sits beside the tables with the same naming and atomic write, but its own size
// limit: the shadow takes about 66 bytes per record, so the shadow of a large store
// outgrows a table file long before its tables do.
class DataFolderStateFile : public SyncStateFile {
public:
    static constexpr size_t kMaxStateBytes = 64 * 1024 * 1024;
    explicit DataFolderStateFile(DataFolder& folder) : folder_(folder) {}
    std::optional<std::string> read() override;
    void write(const std::string& text) override;

private:
    DataFolder& folder_;
};

struct SyncEngineSetup {
    std::string appId;
    SyncStateFile& file;
    SecureStore& secrets;
    HttpClient& http;
    std::string serviceUrl;
    std::function<int64_t()> nowMillis;
    std::chrono::milliseconds limit = SyncClient::kDefaultLimit;
    // An account key given for this run (the command line); stored on enable.
    std::optional<std::string> accountKey;
};

// What a background run needs, copied on the owner thread.
struct PreparedRun {
    SyncState state;
    SyncKeys keys;
    SyncCredential credential;
    int64_t lastRevision = 0;
};

class SyncEngine {
public:
    explicit SyncEngine(SyncEngineSetup setup);

    void load();
    bool isOn() const { return state_.on && keys_.has_value(); }
    const SyncState& state() const { return state_; }
    std::optional<int64_t> lastSynced() const { return state_.last; }
    std::optional<std::string> lastError() const { return state_.error; }
    const SyncClient& client() const { return *client_; }
    // For background work that must not see the service change under it.
    std::shared_ptr<const SyncClient> sharedClient() const { return client_; }
    // A client for the service at `url` (this one when empty or the same), for an enable that
    // names a service; it takes effect only when the enable succeeds.
    std::shared_ptr<const SyncClient> clientFor(const std::string& url) const;
    // The account key known to this device, for the turn-on form; empty when none.
    std::string knownAccountKey();
    std::function<int64_t()> clock() const { return setup_.nowMillis; }

    // The credential of every request, with `accountKey` when given, else the known one;
    // throws SyncError when there is none.
    SyncCredential credential(const std::string& accountKey = {});
    // The second half of enable, after turnOnExchange: keys kept, state fresh, saved; the
    // service and account key of the exchange, when given, become this device's.
    // Throws SyncError when the secure store refuses the keys (nothing changes then).
    void completeEnable(const TurnedOn& turnedOn,
                        std::shared_ptr<const SyncClient> client = nullptr,
                        const std::string& accountKey = {});
    // Blocking enable (load, exchange, complete), for callers that may block.
    void enable(const std::string& password, bool reset);
    // Keys derived again for this run only (no secure store that keeps them).
    void useKeys(const SyncKeys& keys) { keys_ = keys; }
    void forget();
    void save();

    // Throws SyncError when sync is off.
    PreparedRun prepareRun();
    // Records a run's outcome: state, errors, a password changed elsewhere (sync turns off),
    // deletions held back. Returns the message of the error, if any.
    std::optional<std::string> finishRun(SyncRunResult& result);

private:
    std::optional<SyncKeys> readKeys();
    // What outlives a membership: the revision counter, the tables set aside, and the last
    // agreed shadow (to tell local changes at a re-join).
    static SyncState remembered(const SyncState& state);

    SyncEngineSetup setup_;
    std::shared_ptr<const SyncClient> client_;
    std::optional<SyncKeys> keys_;
    SyncState state_;
    int64_t lastRevision_ = 0;
    bool loaded_ = false;
};

// The installation's id from the secure store, made and kept there when missing or malformed.
std::string deviceIdFrom(SecureStore& secrets);
// The sentence for a held-back deletion, translated.
std::string heldDeletionsMessage(const AppDefinition& definition,
                                 const std::vector<HeldDeletions>& held);

}  // namespace medora
