#pragma once
// One sync run as a pure function: from a snapshot of the local records, the state, the keys and
// a client to the new state and the remote changes, which the owner thread then applies through
// AppController::change. Nothing here touches the live store, so it can run in the background.
//
//   LocalView view = takeLocalView(definition, snapshot);
//   SyncRunResult r = runSync(view, state, context, {});
//   app.change([&](RecordStore& s) { applyRemoteChanges(definition, r.changes, s); });

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "l10n/translate.h"
#include "model/definition.h"
#include "store/record_store.h"
#include "sync/client/sync_client.h"
#include "sync/client/sync_state.h"
#include "sync/sync_crypto.h"
#include "sync/sync_messages.h"

namespace medora {

inline constexpr std::string_view kPasswordChangedMessage =
    "The sync password was changed on another device. Turn sync on again with the new password.";
inline constexpr std::string_view kWrongPasswordMessage =
    "That is not the sync password set on your other device.";
inline constexpr std::string_view kTurnOffFirstMessage = translatable("Turn sync off first.");
inline constexpr std::string_view kServerLostChangesMessage =
    "The sync service has lost changes. This device sent its records to it again.";
// A push is held back when it would delete more than a quarter of a table and more than this.
inline constexpr size_t kMassDeletionFloor = 20;

// Record key → record JSON text, in the order of the definition's tables, then settings and
// counters.
struct LocalView {
    std::vector<std::string> keys;
    std::vector<std::string> texts;
    // The definition's tables: only their records (and settings and counters) can be deleted
    // by this device; records of other tables belong to versions this one cannot read.
    std::set<std::string> tables;
    // Tables that draw running numbers ("number"), with their prefix.
    std::map<std::string, std::string> numberPrefixes;
};
LocalView takeLocalView(const AppDefinition& definition, const RecordStore& store);

struct RemoteChange {
    std::string key;
    std::optional<std::string> json;  // nothing: deleted
};

// Applies remote texts to a working copy of the store. Records that `before` and `store` hold
// differently were edited while the run was away: they are left alone, the next run pushes them.
void applyRemoteChanges(const AppDefinition& definition, const std::vector<RemoteChange>& changes,
                        RecordStore& store, const RecordStore* before = nullptr);

struct SyncRunOptions {
    // Tables whose file could not be read: they look empty, so pushing deletions would turn a
    // local loss into a loss on every device.
    std::set<std::string> keepTables;
    // The user confirmed a large deletion.
    bool allowDeletions = false;
};

struct SyncTiming {
    double digestSeconds = 0;
    double sealSeconds = 0;  // sealing, opening and blinding
    double networkSeconds = 0;
};

struct SyncRunContext {
    const SyncKeys& keys;
    const SyncClient& client;
    const SyncCredential& credential;
    std::function<int64_t()> nowMillis;
    int64_t lastRevision = 0;
};

struct HeldDeletions {
    std::string table;
    size_t count = 0;
};
inline constexpr std::string_view kDeletionsHeld = "deletions held";

// A record booked here took a number that a record from another device already holds: it
// goes to the service with the next free number instead.
struct Renumbered {
    std::string key;
    std::string from;
    std::string to;
};
// Set to true on a record when one of its documents is printed: its number may be on a label.
inline constexpr std::string_view kPrintedKey = "printed";
// The number a record had before a sync gave it another, for its detail page.
inline constexpr std::string_view kRenumberedFromKey = "renumberedFrom";
// A number another device's printed record also carries: both labels need checking.
inline constexpr std::string_view kSharedNumberKey = "sharedNumber";
inline constexpr const char* kRenumberedMessage =
    translatable("{number} was also used on another device; this {what} is now {new}.");
inline constexpr const char* kSharedNumberMessage = translatable(
    "{number} was also used on another device, and both were printed: check both labels.");

struct SyncRunResult {
    SyncState state;
    std::vector<RemoteChange> changes;
    size_t applied = 0;
    size_t pushed = 0;
    std::optional<std::string> error;  // the SyncError that ended the run
    bool passwordChanged = false;
    // Every table whose deletions were held back; the other changes went through.
    std::vector<HeldDeletions> heldDeletions;
    bool serverLostChanges = false;
    std::vector<Renumbered> renumbered;
    // Numbers that a printed record here and a printed one elsewhere share (from = to).
    std::vector<Renumbered> sharedNumbers;
    int64_t lastRevision = 0;
    SyncTiming timing;
};

// Throws only what is not a SyncError; a SyncError ends up in `error` with the state as far as
// the run got.
SyncRunResult runSync(const LocalView& view, SyncState state, const SyncRunContext& context,
                      const SyncRunOptions& options = {});

// The turn-on exchange: a new cloud copy (kdf of today's strength) when the service has none or
// reset is asked, else joining the existing one. Throws SyncError.
struct TurnedOn {
    SyncKeys keys;
    std::string verifier;
    bool newCopy = false;  // this device set up the cloud copy (first device, or reset)
};
TurnedOn turnOnExchange(const SyncClient& client, const SyncCredential& credential,
                        const std::string& password, bool reset);
// Derives the keys of the existing cloud copy again (no secure store at hand). Throws SyncError.
SyncKeys unlockExistingCopy(const SyncClient& client, const SyncCredential& credential,
                            const std::string& password);

}  // namespace medora
