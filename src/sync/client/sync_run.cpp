#include "sync/client/sync_run.h"

#include <chrono>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "base/json.h"
#include "sync/sync_error.h"

namespace medora {
namespace {

using SteadyClock = std::chrono::steady_clock;

class Stopwatch {
public:
    explicit Stopwatch(double& total) : total_(total), start_(SteadyClock::now()) {}
    ~Stopwatch() { total_ += std::chrono::duration<double>(SteadyClock::now() - start_).count(); }

private:
    double& total_;
    SteadyClock::time_point start_;
};

void writeValues(const ValueMap& values, std::string& out) {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : values) {
        if (key == "id") continue;
        if (!first) out += ',';
        first = false;
        writeJson(Value(std::string_view(key)), out);
        out += ':';
        writeJson(value, out);
    }
    out += '}';
}

std::string_view tableOf(std::string_view key) {
    size_t slash = key.find('/');
    return slash == std::string_view::npos ? std::string_view{} : key.substr(0, slash);
}

std::string blobPlaintext(const std::string& key, const std::string* json) {
    ValueMap m;
    m.set("key", key);
    m.set("json", json ? Value(*json) : Value());
    return writeJson(Value(std::move(m)));
}

// The change set: keys in order, with removal by membership.
class ChangeSet_ {
public:
    void add(const std::string& key) {
        if (members_.insert(key).second) order_.push_back(key);
    }
    bool contains(const std::string& key) const { return members_.count(key) != 0; }
    void remove(const std::string& key) { members_.erase(key); }
    void clear() {
        order_.clear();
        members_.clear();
    }
    std::vector<std::string> remaining() const {
        std::vector<std::string> out;
        for (const std::string& key : order_)
            if (members_.count(key)) out.push_back(key);
        return out;
    }

private:
    std::vector<std::string> order_;
    std::unordered_set<std::string> members_;
};

struct Run {
    const LocalView& view;
    SyncState& state;
    const SyncRunContext& context;
    const SyncRunOptions& options;
    SyncRunResult& result;
    std::unordered_map<std::string_view, size_t> localIndex;
    ChangeSet_ changes;
    std::unordered_set<std::string> adopt;

    Value call(std::string_view endpoint, const std::string& body) {
        Stopwatch watch(result.timing.networkSeconds);
        return context.client.call(endpoint, body);
    }

    // Every local key that differs from the shadow, then every shadow key gone here.
    void buildChangeSet() {
        Stopwatch watch(result.timing.digestSeconds);
        changes.clear();
        for (size_t i = 0; i < view.keys.size(); ++i) {
            const Value* agreed = state.shadow.find(view.keys[i]);
            if (!agreed || agreed->asText() != SyncCrypto::contentDigest(view.texts[i]))
                changes.add(view.keys[i]);
        }
        for (const ValueMap::Entry& entry : state.shadow) {
            std::string k{std::string_view(entry.key)};
            if (localIndex.count(k)) continue;
            if (options.keepTables.count(std::string(tableOf(k)))) continue;
            changes.add(k);
        }
    }

    void pull() {
        bool joined = state.joined;
        bool checkedBackwards = false;
        while (true) {
            int64_t since = state.cursorOr0();
            PullAnswer page =
                readPullAnswer(call("pull", writePullRequest(context.credential, since)));
            if (page.verifier && state.verifier && *page.verifier != *state.verifier) {
                result.passwordChanged = true;
                throw SyncError(std::string(kPasswordChangedMessage));
            }
            if (!checkedBackwards && since > 0 && page.seq && *page.seq < since) {
                // The service forgot what it had acknowledged (an old backup put back): take
                // nothing older over this device's records; send them all again.
                result.serverLostChanges = true;
                for (size_t i = 0; i < state.shadow.size(); ++i)
                    state.shadow.valueAt(i) = Value("");
                buildChangeSet();
                state.cursor = 0;
                checkedBackwards = true;
                continue;
            }
            checkedBackwards = true;
            for (const PulledItem& item : page.items) {
                std::optional<std::string> opened;
                {
                    Stopwatch watch(result.timing.sealSeconds);
                    opened = SyncCrypto::openBlob(context.keys, item.blob);
                }
                if (!opened) continue;
                std::optional<Value> plain = readJson(*opened);
                if (!plain || !plain->isMap()) continue;
                const Value* keyValue = plain->asMap().find("key");
                if (!keyValue) continue;
                std::string key =
                    keyValue->isText() ? std::string(keyValue->asText()) : keyValue->toText();
                if (changes.contains(key) && !adopt.count(key) && joined) continue;
                changes.remove(key);
                adopt.erase(key);
                std::optional<std::string> json;
                if (!item.del) {
                    const Value* j = plain->asMap().find("json");
                    if (j && !j->isNull())
                        json = j->isText() ? std::string(j->asText()) : j->toText();
                }
                if (json)
                    state.shadow.set(key, Value(SyncCrypto::contentDigest(*json)));
                else
                    state.shadow.erase(key);
                result.changes.push_back({key, std::move(json)});
                ++result.applied;
            }
            if (page.seq) state.cursor = *page.seq;
            if (!page.more) break;
        }
    }

    // Deletions this run would push, per table; held back when too many.
    void checkDeletions(const std::vector<std::string>& keys) {
        if (options.allowDeletions) return;
        std::map<std::string, size_t> deleting;
        for (const std::string& key : keys)
            if (!localIndex.count(key)) ++deleting[std::string(tableOf(key))];
        for (const auto& [table, count] : deleting) {
            if (count <= kMassDeletionFloor) continue;
            size_t known = 0;
            std::string prefix = table + "/";
            for (const auto& [key, digest] : state.shadow)
                if (std::string_view(key).starts_with(prefix)) ++known;
            for (const std::string& key : view.keys)
                if (key.starts_with(prefix) && !state.shadow.find(key)) ++known;
            if (count * 4 > known) {
                result.heldDeletions = HeldDeletions{table, count};
                throw SyncError("deletions held");
            }
        }
    }

    int64_t nextRevision() {
        int64_t now = context.nowMillis();
        result.lastRevision = std::max(now, result.lastRevision + 1);
        return result.lastRevision;
    }

    void push() {
        std::vector<std::string> keys = changes.remaining();
        checkDeletions(keys);
        for (size_t start = 0; start < keys.size(); start += kMaxPushItems) {
            size_t end = std::min(keys.size(), start + kMaxPushItems);
            std::vector<PushItem> items;
            std::vector<std::optional<std::string>> texts;
            {
                Stopwatch watch(result.timing.sealSeconds);
                for (size_t i = start; i < end; ++i) {
                    const std::string& key = keys[i];
                    auto at = localIndex.find(key);
                    const std::string* json =
                        at == localIndex.end() ? nullptr : &view.texts[at->second];
                    PushItem item;
                    item.k = SyncCrypto::blindRecordKey(context.keys, key);
                    item.rev = nextRevision();
                    item.del = json == nullptr;
                    item.blob = SyncCrypto::sealText(context.keys, blobPlaintext(key, json));
                    items.push_back(std::move(item));
                    texts.push_back(json ? std::optional<std::string>(*json) : std::nullopt);
                }
            }
            PushAnswer answer =
                readPushAnswer(call("push", writePushRequest(context.credential, items)));
            std::unordered_set<std::string> accepted(answer.accepted.begin(),
                                                     answer.accepted.end());
            bool all = true;
            for (size_t i = 0; i < items.size(); ++i) {
                const std::string& key = keys[start + i];
                if (!accepted.count(items[i].k)) {
                    all = false;
                    adopt.insert(key);
                    state.adopt.push_back(key);
                    state.cursor = 0;
                } else if (texts[i]) {
                    state.shadow.set(key, Value(SyncCrypto::contentDigest(*texts[i])));
                } else {
                    state.shadow.erase(key);
                }
            }
            result.pushed += items.size();
            int64_t batch = static_cast<int64_t>(items.size());
            if (answer.seq && all && state.cursorOr0() == *answer.seq - batch)
                state.cursor = *answer.seq;
        }
    }
};

}  // namespace

LocalView takeLocalView(const AppDefinition& definition, const RecordStore& store) {
    LocalView view;
    size_t total = 2;
    for (const TableDef& table : definition.tables) total += store.countOf(table.key);
    view.keys.reserve(total);
    view.texts.reserve(total);
    for (const TableDef& table : definition.tables) {
        for (const RecordPtr& record : store.recordsOf(table.key)) {
            view.keys.push_back(table.key + "/" + record->id);
            std::string text;
            writeValues(record->values, text);
            view.texts.push_back(std::move(text));
        }
    }
    view.keys.emplace_back("_settings/all");
    view.texts.push_back(writeJson(Value(store.settings())));
    view.keys.emplace_back("_counters/all");
    view.texts.push_back(writeJson(Value(store.counters())));
    return view;
}

void applyRemoteChanges(const AppDefinition& definition, const std::vector<RemoteChange>& changes,
                        RecordStore& store, const RecordStore* before) {
    // Removals go table by table at the end: one pass each, however many there are.
    std::map<std::string, std::vector<std::string>> removals;
    std::unordered_set<std::string> removedKeys;
    for (const RemoteChange& change : changes) {
        size_t slash = change.key.find('/');
        if (slash == std::string::npos || slash == 0) continue;
        std::string table = change.key.substr(0, slash);
        std::string id = change.key.substr(slash + 1);
        std::optional<Value> decoded;
        if (change.json) {
            decoded = readJson(*change.json);
            if (!decoded || !decoded->isMap()) decoded.reset();
        }
        if (table == "_settings") {
            if (decoded) store.setSettings(decoded->asMap());
            continue;
        }
        if (table == "_counters") {
            if (!decoded) continue;
            for (const auto& [name, value] : decoded->asMap()) {
                if (!value.isNumber()) continue;
                double number = value.asNumber();
                // Outside the integers a cast is undefined; no counter gets that far.
                if (!std::isfinite(number) || std::fabs(number) >= 9.0e18) continue;
                auto remote = static_cast<int64_t>(number);
                if (remote > store.counter(std::string_view(name)).value_or(0))
                    store.setCounter(std::string_view(name), remote);
            }
            continue;
        }
        if (!definition.findTable(table)) continue;
        if (before && before->getRecord(table, id) != store.getRecord(table, id)) continue;
        if (!change.json) {
            if (removedKeys.insert(change.key).second) removals[table].push_back(id);
        } else if (decoded) {
            // A key answered twice keeps its last word.
            if (removedKeys.erase(change.key)) std::erase(removals[table], id);
            auto record = makeRecord(decoded->asMap().size());
            record->table = table;
            record->id = id;
            for (const auto& [key, value] : decoded->asMap())
                if (key != "id") record->values.set(key, value);
            store.putRecord(std::move(record));
        }
    }
    for (const auto& [table, ids] : removals) store.removeRecords(table, ids);
}

SyncRunResult runSync(const LocalView& view, SyncState state, const SyncRunContext& context,
                      const SyncRunOptions& options) {
    SyncRunResult result;
    result.lastRevision = context.lastRevision;
    Run run{view, state, context, options, result, {}, {}, {}};
    run.localIndex.reserve(view.keys.size());
    for (size_t i = 0; i < view.keys.size(); ++i) run.localIndex.emplace(view.keys[i], i);
    try {
        run.buildChangeSet();
        run.adopt.insert(state.adopt.begin(), state.adopt.end());
        run.pull();
        // Keys the pull took over are no longer waiting for the remote copy.
        std::erase_if(state.adopt, [&](const std::string& key) { return !run.adopt.count(key); });
        run.push();
        state.hasAdopt = true;
        state.joined = true;
        state.last = context.nowMillis();
        state.error.reset();
    } catch (const SyncError& e) {
        std::erase_if(state.adopt, [&](const std::string& key) { return !run.adopt.count(key); });
        result.error = e.what();
    }
    result.state = std::move(state);
    return result;
}

SyncKeys unlockExistingCopy(const SyncClient& client, const SyncCredential& credential,
                            const std::string& password) {
    StateAnswer answer = readStateAnswer(client.call("state", writeStateRequest(credential)));
    if (!answer.ready) throw SyncError(std::string(kWrongPasswordMessage));
    std::optional<Bytes> salt = SyncCrypto::fromBase64(answer.salt);
    if (!salt) throw SyncError(std::string(kWrongPasswordMessage));
    SyncKeys keys = SyncCrypto::deriveSyncKeys(password, *salt, answer.kdf);
    if (!SyncCrypto::verifierMatches(keys, answer.verifier))
        throw SyncError(std::string(kWrongPasswordMessage));
    return keys;
}

TurnedOn turnOnExchange(const SyncClient& client, const SyncCredential& credential,
                        const std::string& password, bool reset) {
    SyncCrypto::checkPasswordLength(password);
    StateAnswer first = readStateAnswer(client.call("state", writeStateRequest(credential)));
    if (first.ready && !reset) {
        std::optional<Bytes> salt = SyncCrypto::fromBase64(first.salt);
        if (!salt) throw SyncError(std::string(kWrongPasswordMessage));
        SyncKeys keys = SyncCrypto::deriveSyncKeys(password, *salt, first.kdf);
        if (!SyncCrypto::verifierMatches(keys, first.verifier))
            throw SyncError(std::string(kWrongPasswordMessage));
        return {keys, first.verifier};
    }
    Bytes salt = SyncCrypto::newSalt();
    InitRequest init;
    init.kdf = KdfParams{};
    SyncKeys keys = SyncCrypto::deriveSyncKeys(password, salt, init.kdf);
    init.salt = SyncCrypto::base64(salt);
    init.verifier = SyncCrypto::makeVerifier(keys);
    init.reset = reset;
    client.call("init", writeInitRequest(credential, init));
    StateAnswer after = readStateAnswer(client.call("state", writeStateRequest(credential)));
    return {keys, after.verifier};
}

}  // namespace medora
