/*
 * Carries a device's sync membership from one run to the next, split between a state file and the
 * secure store, which holds the keys, account key, service URL and device id. Loading happens once
 * and fills the state, the keys and the client that the other operations share. Turning sync on
 * goes through turnOnExchange and then completeEnable, which stores the keys before it changes
 * what is in memory. A run gets copies from prepareRun, and finishRun puts its outcome back and
 * saves it.
 */
#include "sync/client/sync_engine.h"

#include "base/errors.h"
#include "base/json.h"
#include "l10n/translate.h"
#include "platform/file_system.h"
#include "store/data_folder.h"
#include "sync/sync_error.h"

namespace medora {

// A status other than Ok, invalid UTF-8 and an exception all count as no text, and load() then
// parses "{}" instead.
std::optional<std::string> DataFolderStateFile::read() {
    try {
        ReadResult r =
            folder_.files().readFile(folder_.pathOf(std::string(kSyncStateFile)), kMaxStateBytes);
        if (r.status != ReadStatus::Ok || !isValidUtf8(r.bytes)) return std::nullopt;
        return std::move(r.bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void DataFolderStateFile::write(const std::string& text) {
    // Checked before the write, so a refused text leaves the earlier file as it was. The limit is
    // the one read() passes; exactly 64 MiB still goes through.
    if (text.size() > kMaxStateBytes) throw WriteError("document too large");
    folder_.files().writeFileDurably(folder_.pathOf(std::string(kSyncStateFile)), text);
}

SyncEngine::SyncEngine(SyncEngineSetup setup)
    : setup_(std::move(setup)),
      client_(std::make_shared<SyncClient>(setup_.http, setup_.serviceUrl, setup_.limit)) {}

std::shared_ptr<const SyncClient> SyncEngine::clientFor(const std::string& url) const {
    // Returns the same pointer, not an equal client: completeEnable compares pointers to tell
    // whether the service was switched.
    if (url.empty() || url == client_->baseUrl()) return client_;
    return std::make_shared<SyncClient>(setup_.http, url, setup_.limit);
}

std::string SyncEngine::knownAccountKey() {
    if (setup_.accountKey) return *setup_.accountKey;
    try {
        return setup_.secrets.get(kSyncAccountEntry).value_or("");
    } catch (const SecureStoreError&) {
        return {};
    }
}

// The old key fields in state_ count only when the secure store yields no entry; an entry that is
// present but malformed gives no keys. Both keys are needed, since one alone can't make a
// SyncKeys.
std::optional<SyncKeys> SyncEngine::readKeys() {
    std::optional<std::string> entry;
    try {
        entry = setup_.secrets.get(kSyncKeysEntry);
    } catch (const SecureStoreError&) {
        entry.reset();
    }
    std::optional<std::string> k, m;
    if (entry) {
        std::optional<Value> parsed = readJson(*entry);
        if (parsed && parsed->isMap()) {
            if (const Value* v = parsed->asMap().find("k"); v && v->isText())
                k = std::string(v->asText());
            if (const Value* v = parsed->asMap().find("m"); v && v->isText())
                m = std::string(v->asText());
        }
    } else if (state_.legacyContentKey && state_.legacyBlindingKey) {
        // Older versions kept the keys in the state file: move them to the secure store.
        k = state_.legacyContentKey;
        m = state_.legacyBlindingKey;
        ValueMap moved;
        moved.set("k", *k);
        moved.set("m", *m);
        try {
            setup_.secrets.set(kSyncKeysEntry, writeJson(Value(std::move(moved))));
        } catch (const SecureStoreError&) {
            // Kept in memory for this run; the next start tries again from the file.
            return std::nullopt;
        }
        // Cleared only once the secure store has taken both keys, as the file may hold their only
        // copy until then. load() sees the cleared field and saves the file without them.
        state_.legacyContentKey.reset();
        state_.legacyBlindingKey.reset();
    }
    if (!k || !m) return std::nullopt;
    std::optional<Bytes> content = SyncCrypto::fromBase64(*k);
    std::optional<Bytes> blinding = SyncCrypto::fromBase64(*m);
    // std::copy doesn't check for room, so the lengths must be settled first. 44 Base64 characters
    // ending in one "=" decode to 32 bytes and pass; 24 characters give at most 18 and are
    // refused.
    if (!content || !blinding || content->size() != 32 || blinding->size() != 32)
        return std::nullopt;
    SyncKeys keys;
    std::copy(content->begin(), content->end(), keys.contentKey.begin());
    std::copy(blinding->begin(), blinding->end(), keys.blindingKey.begin());
    return keys;
}

void SyncEngine::load() {
    if (loaded_) return;
    loaded_ = true;
    std::optional<std::string> text = setup_.file.read();
    state_ = SyncState::fromJson(text.value_or("{}"));
    // Noted between parsing and readKeys(), which reads the old key fields from state_ and may
    // clear them.
    bool hadLegacy = state_.legacyContentKey.has_value();
    keys_ = readKeys();
    try {
        if (std::optional<std::string> url = setup_.secrets.get(kSyncServerEntry);
            url && !url->empty() && *url != client_->baseUrl())
            client_ = std::make_shared<SyncClient>(setup_.http, *url, setup_.limit);
    } catch (const SecureStoreError&) {
        // The built-in service, then.
    }
    // The keys moved to the secure store: the file loses them now.
    if (hadLegacy && !state_.legacyContentKey) save();
}

SyncCredential SyncEngine::credential(const std::string& accountKey) {
    // The argument wins over the key given for this run, and the secure store is asked only when
    // neither is there. A key given for this run as an empty text doesn't fall through to the
    // store; it ends in the exception below.
    std::optional<std::string> account = setup_.accountKey;
    if (!accountKey.empty()) account = accountKey;
    if (!account) {
        try {
            account = setup_.secrets.get(kSyncAccountEntry);
        } catch (const SecureStoreError&) {
            account.reset();
        }
    }
    if (!account || account->empty()) throw SyncError(std::string(kNoAccountMessage));
    return {*account, deviceIdFrom(setup_.secrets), setup_.appId};
}

// Secrets are written first, and the members and state file change only after that, so a
// SecureStoreError leaves the engine's membership in memory as load() left it.
void SyncEngine::completeEnable(const TurnedOn& turnedOn, std::shared_ptr<const SyncClient> client,
                                const std::string& accountKey) {
    load();
    if (!client) client = client_;
    std::optional<std::string> account = setup_.accountKey;
    if (!accountKey.empty()) account = accountKey;
    ValueMap entry;
    entry.set("k", SyncCrypto::base64(turnedOn.keys.contentKey));
    entry.set("m", SyncCrypto::base64(turnedOn.keys.blindingKey));
    try {
        setup_.secrets.set(kSyncKeysEntry, writeJson(Value(std::move(entry))));
        if (account) setup_.secrets.set(kSyncAccountEntry, *account);
        // The entry exists only for a service other than the built-in one. A device on B that
        // enables with built-in A gets a new client from clientFor, so B's entry is removed and
        // the next load() stays with A.
        if (client->baseUrl() != setup_.serviceUrl)
            setup_.secrets.set(kSyncServerEntry, client->baseUrl());
        else if (client != client_)
            setup_.secrets.remove(kSyncServerEntry);
    } catch (const SecureStoreError&) {
        throw SyncError(std::string(kKeysNotKeptMessage));
    }
    client_ = std::move(client);
    setup_.accountKey = account;
    keys_ = turnedOn.keys;
    SyncState fresh = remembered(state_);
    // Joining an existing copy again: what changed here since the last run wins at the first
    // run. A copy set up by this device takes every local record anyway.
    if (turnedOn.newCopy) {
        fresh.prior = {};
        fresh.hasPrior = false;
    }
    state_ = std::move(fresh);
    state_.on = true;
    state_.verifier = turnedOn.verifier;
    // The first pull asks from the start. remembered() has dropped the shadow too, so every local
    // record counts as changed in that run.
    state_.cursor = 0;
    save();
}

void SyncEngine::enable(const std::string& password, bool reset) {
    load();
    // Joining again while on would start over from an empty shadow; a new password (reset)
    // replaces the cloud copy with this device's records and is fine.
    if (isOn() && !reset) throw SyncError(std::string(kTurnOffFirstMessage));
    // Checked ahead of credential(), which may create and store a device id.
    SyncCrypto::checkPasswordLength(password);
    completeEnable(turnOnExchange(*client_, credential(), password, reset));
}

SyncState SyncEngine::remembered(const SyncState& state) {
    SyncState kept;
    kept.revision = state.revision;
    kept.aside = state.aside;
    // Until a run completes after a re-join, the shadow may be empty or partial, so the older
    // prior is kept. A completed run clears hasPrior, and from then on the shadow is the last
    // agreed state.
    const ValueMap& agreed = state.hasPrior ? state.prior : state.shadow;
    kept.hasPrior = !agreed.empty();
    if (kept.hasPrior) kept.prior = agreed;
    return kept;
}

// Only the keys leave the secure store; the account key, service and device id stay for a later
// enable.
void SyncEngine::forget() {
    load();
    state_ = remembered(state_);
    keys_.reset();
    try {
        setup_.secrets.remove(kSyncKeysEntry);
    } catch (const SecureStoreError&) {
        // The state says off; keys left behind are never read without "on".
    }
    save();
}

void SyncEngine::save() {
    setup_.file.write(state_.toJson());
}

PreparedRun SyncEngine::prepareRun() {
    load();
    if (!isOn()) throw SyncError("Sync is off.");
    // isOn() has just shown that keys_ holds a value. The copies let the run work in the
    // background without touching the engine's members.
    return {state_, *keys_, credential(), lastRevision_};
}

std::optional<std::string> SyncEngine::finishRun(SyncRunResult& result) {
    // Never goes down, so revisions keep rising when the clock is set back: with 1000 here and a
    // clock at 900, nextRevision() gives max(900, 1001) = 1001.
    lastRevision_ = std::max(lastRevision_, result.lastRevision);
    if (result.passwordChanged) {
        forget();
        // Set after forget(), whose remembered() state doesn't carry the error over; the second
        // save puts it in the file. The run's own state is dropped here.
        state_.error = result.error;
        save();
        return result.error;
    }
    state_ = std::move(result.state);
    // runSync clears the state's error on success but reports held deletions only in result.error,
    // and a failed run still carries the older error. Copying it makes lastError() show this run's
    // message.
    if (result.error) state_.error = result.error;
    save();
    return result.error;
}

std::string deviceIdFrom(SecureStore& secrets) {
    try {
        if (std::optional<std::string> id = secrets.get(kDeviceIdEntry); id && isValidDeviceId(*id))
            return *id;
    } catch (const SecureStoreError&) {
    }
    // 24 bytes are a multiple of three, so they encode to exactly 32 characters.
    std::string id = SyncCrypto::base64UrlNoFill(SyncCrypto::randomBytes(24));
    try {
        secrets.set(kDeviceIdEntry, id);
    } catch (const SecureStoreError&) {
        // Used for this run; the service only sees another device next time.
    }
    return id;
}

std::string heldDeletionsMessage(const AppDefinition& definition,
                                 const std::vector<HeldDeletions>& held) {
    std::string list;
    for (const HeldDeletions& h : held) {
        const TableDef* table = definition.findTable(h.table);
        // A table the definition doesn't know is named by its raw key. Counts of 12 and 30 for
        // unknown tables "a" and "b" give "12 a, 30 b".
        std::string what = table ? translateLowered(table->pluralLabel) : h.table;
        if (!list.empty()) list += ", ";
        list += std::to_string(h.count) + " " + what;
    }
    return translate(
        "This sync would delete {list} on your other devices. These deletions were not sent; "
        "the other changes were. Check the records on this device, then confirm to sync anyway.",
        {{"list", list}});
}

}  // namespace medora
