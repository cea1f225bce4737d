#include "sync/client/sync_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "base/json.h"
#include "store/record_numbers.h"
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

// Key and id of a record key; nothing for a key this device never applies or deletes.
struct KeyParts {
    std::string_view table;
    std::string_view id;
};
std::optional<KeyParts> partsOf(std::string_view key) {
    size_t slash = key.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == key.size())
        return std::nullopt;
    return KeyParts{key.substr(0, slash), key.substr(slash + 1)};
}

bool isStoreObject(std::string_view table) {
    return table == "_settings" || table == "_counters";
}

// What the service holds of a pushed or pulled item, to check later that it still does.
std::string blobDigest(std::string_view blob) {
    return SyncCrypto::contentDigest(blob);
}

struct Run {
    const LocalView& view;
    SyncState& state;
    const SyncRunContext& context;
    const SyncRunOptions& options;
    SyncRunResult& result;
    std::unordered_map<std::string_view, size_t> localIndex;
    ChangeSet_ changes;
    std::unordered_set<std::string> adopt;
    // Tables whose absent records are not deletions (their file could not be read).
    std::set<std::string> aside;
    // Keys changed here before a re-join: they win over the remote copy like a joined change.
    std::unordered_set<std::string> localWins;
    // Local texts this run changed before pushing them (renumbered records).
    std::unordered_map<std::string, std::string> rewritten;

    const std::string* localText(const std::string& key) const {
        if (auto it = rewritten.find(key); it != rewritten.end()) return &it->second;
        auto at = localIndex.find(key);
        return at == localIndex.end() ? nullptr : &view.texts[at->second];
    }

    // The running number in a record JSON text, as the compact writer puts it.
    static std::optional<std::string> numberIn(const std::string& text) {
        static constexpr std::string_view kMember = "\"number\":\"";
        size_t at = text.find(kMember);
        if (at == std::string::npos) return std::nullopt;
        size_t start = at + kMember.size();
        size_t end = text.find('"', start);
        if (end == std::string::npos || end == start) return std::nullopt;
        return text.substr(start, end - start);
    }

    // Replaces a record's text for this run: applied here and pushed as this device's change.
    void rewrite(const std::string& key, const ValueMap& values) {
        std::string text;
        writeValues(values, text);
        rewritten[key] = text;
        changes.add(key);
        result.changes.push_back({key, std::move(text)});
    }

    static bool printedIn(const ValueMap& values) {
        const Value* printed = values.find(kPrintedKey);
        return printed && printed->isBool() && printed->asBool();
    }

    // Records booked here since the last run that took a number a record on the service holds
    // get the next free number before they are pushed, so two tubes never carry one label. When
    // every label involved is printed, the number stays and this device's record is marked, and
    // the run says so.
    void renumberClashes() {
        if (view.numberPrefixes.empty()) return;
        // Booked here and never acknowledged by the service.
        std::map<std::string, std::vector<std::string>> candidates;
        for (const std::string& key : changes.remaining()) {
            std::optional<KeyParts> parts = partsOf(key);
            if (!parts || state.shadow.find(key) || !localIndex.count(key)) continue;
            std::string table(parts->table);
            if (view.numberPrefixes.count(table)) candidates[table].push_back(key);
        }
        for (const auto& [table, keys] : candidates) {
            // Number → keys of the records the service holds with it: pulled now, or agreed
            // before and not changed here; with the text each holds.
            std::unordered_map<std::string, std::vector<std::string>> held;
            std::unordered_map<std::string, std::string> heldText;
            std::unordered_set<std::string> pulled;
            const std::string prefix = table + "/";
            for (const RemoteChange& change : result.changes) {
                if (!change.key.starts_with(prefix)) continue;
                pulled.insert(change.key);
                if (!change.json) continue;
                if (std::optional<std::string> n = numberIn(*change.json)) {
                    held[*n].push_back(change.key);
                    heldText[change.key] = *change.json;
                }
            }
            for (size_t i = 0; i < view.keys.size(); ++i) {
                const std::string& key = view.keys[i];
                if (!key.starts_with(prefix) || pulled.count(key) || !state.shadow.find(key) ||
                    changes.contains(key))
                    continue;
                if (std::optional<std::string> n = numberIn(view.texts[i])) {
                    held[*n].push_back(key);
                    heldText[key] = view.texts[i];
                }
            }
            std::optional<int64_t> highest;
            // Gives `key` the next free number and sends it as this device's change.
            auto renumber = [&](const std::string& key, ValueMap& values, const std::string& from) {
                if (!highest) highest = highestNumber(table);
                std::string next = numberText(view.numberPrefixes.at(table), ++*highest);
                values.set("number", next);
                values.set(kRenumberedFromKey, from);
                rewrite(key, values);
                held[next].push_back(key);
                result.renumbered.push_back({key, from, next});
            };
            for (const std::string& key : keys) {
                std::optional<Value> values = readJson(*localText(key));
                if (!values || !values->isMap()) continue;
                const Value* number = values->asMap().find("number");
                if (!number || !number->isText() || number->asText().empty()) continue;
                std::string mine(number->asText());
                auto at = held.find(mine);
                if (at == held.end()) continue;
                std::vector<std::string> others;
                for (const std::string& other : at->second)
                    if (other != key) others.push_back(other);
                if (others.empty()) continue;
                // The others are on the service already, each its own device's to change, so
                // this booking gives way, even with its label printed (the run says so), unless
                // every label involved is printed: then it keeps the number, marked as shared.
                bool everyPrinted = printedIn(values->asMap());
                for (const std::string& other : others) {
                    if (!everyPrinted) break;
                    const std::string* text =
                        rewritten.count(other) ? &rewritten[other] : &heldText[other];
                    std::optional<Value> theirs = readJson(*text);
                    everyPrinted = theirs && theirs->isMap() && printedIn(theirs->asMap());
                }
                if (!everyPrinted) {
                    renumber(key, values->asMap(), mine);
                    continue;
                }
                // The counter still goes up to the highest number anywhere.
                if (!highest) highest = highestNumber(table);
                if (const Value* shared = values->asMap().find(kSharedNumberKey);
                    !shared || !shared->isText() || shared->asText() != mine) {
                    values->asMap().set(kSharedNumberKey, mine);
                    rewrite(key, values->asMap());
                }
                result.sharedNumbers.push_back({key, mine, mine});
            }
            if (!highest) continue;
            // The counter goes up here and on the service, so the next booking anywhere follows.
            const std::string countersKey = "_counters/all";
            std::optional<Value> counters;
            if (const std::string* text = localText(countersKey)) counters = readJson(*text);
            if (!counters || !counters->isMap()) counters = Value(ValueMap{});
            counters->asMap().set(table, *highest);
            rewritten[countersKey] = writeJson(*counters);
            changes.add(countersKey);
            result.changes.push_back({countersKey, rewritten[countersKey]});
        }
    }

    // Another device kept a number one of this device's records already held on the service,
    // both labels being printed, and marked its record: this device marks its own too, so both
    // records say so wherever they are read.
    void markSharedNumbers() {
        const size_t pulledCount = result.changes.size();
        for (size_t c = 0; c < pulledCount; ++c) {
            const RemoteChange change = result.changes[c];
            // This device's own rewrites are not another device's word.
            if (!change.json || rewritten.count(change.key) ||
                change.json->find(kSharedNumberKey) == std::string::npos)
                continue;
            std::optional<KeyParts> parts = partsOf(change.key);
            if (!parts || !view.numberPrefixes.count(std::string(parts->table))) continue;
            std::optional<Value> theirs = readJson(*change.json);
            if (!theirs || !theirs->isMap()) continue;
            const Value* shared = theirs->asMap().find(kSharedNumberKey);
            if (!shared || !shared->isText() || shared->asText().empty()) continue;
            const std::string number(shared->asText());
            const std::string prefix = std::string(parts->table) + "/";
            for (const std::string& key : view.keys) {
                if (key == change.key || !key.starts_with(prefix)) continue;
                const std::string* text = localText(key);
                if (!text || numberIn(*text) != number) continue;
                std::optional<Value> mine = readJson(*text);
                if (!mine || !mine->isMap() || !printedIn(mine->asMap())) continue;
                if (const Value* marked = mine->asMap().find(kSharedNumberKey);
                    marked && marked->isText() && marked->asText() == number)
                    continue;
                mine->asMap().set(kSharedNumberKey, number);
                rewrite(key, mine->asMap());
                result.sharedNumbers.push_back({key, number, number});
            }
        }
    }

    // The highest running number the table's records, this device's counter and the counters
    // pulled in this run know of.
    int64_t highestNumber(const std::string& table) {
        const std::string& prefix = view.numberPrefixes.at(table);
        int64_t highest = 0;
        auto scan = [&](const std::string& text) {
            std::string needle = "\"number\":\"" + prefix;
            for (size_t at = text.find(needle); at != std::string::npos;
                 at = text.find(needle, at + 1)) {
                size_t end = text.find('"', at + needle.size());
                if (end == std::string::npos) break;
                size_t start = at + std::string_view("\"number\":\"").size();
                if (std::optional<int64_t> n =
                        numberInText(std::string_view(text).substr(start, end - start), prefix))
                    highest = std::max(highest, *n);
            }
        };
        auto scanCounters = [&](const std::string& text) {
            std::optional<Value> counters = readJson(text);
            if (!counters || !counters->isMap()) return;
            if (const Value* v = counters->asMap().find(table))
                if (std::optional<int64_t> n = counterValue(*v)) highest = std::max(highest, *n);
        };
        for (size_t i = 0; i < view.keys.size(); ++i) {
            if (view.keys[i].starts_with(table + "/")) scan(view.texts[i]);
            if (view.keys[i] == "_counters/all") scanCounters(view.texts[i]);
        }
        for (const RemoteChange& change : result.changes) {
            if (!change.json) continue;
            if (change.key.starts_with(table + "/")) scan(*change.json);
            if (change.key == "_counters/all") scanCounters(*change.json);
        }
        return highest;
    }

    Value call(std::string_view endpoint, const std::string& body) {
        Stopwatch watch(result.timing.networkSeconds);
        return context.client.call(endpoint, body);
    }

    // Only records of this version's tables, and the store objects, become deletions.
    bool deletable(std::string_view key) const {
        std::optional<KeyParts> parts = partsOf(key);
        if (!parts) return false;
        std::string table(parts->table);
        if (aside.count(table)) return false;
        return isStoreObject(table) || view.tables.count(table) != 0;
    }

    // A table set aside comes back once every record the service knows of is here again;
    // a confirmed run lets its deletions go.
    void settleAside() {
        aside.insert(state.aside.begin(), state.aside.end());
        aside.insert(options.keepTables.begin(), options.keepTables.end());
        // Confirmed: tables set aside earlier let their deletions go; one unreadable right now
        // still only looks empty.
        if (options.allowDeletions) aside = options.keepTables;
        std::set<std::string> missing;
        for (const ValueMap::Entry& entry : state.shadow) {
            std::string_view key(entry.key);
            std::optional<KeyParts> parts = partsOf(key);
            if (parts && !localIndex.count(key)) missing.insert(std::string(parts->table));
        }
        std::erase_if(aside, [&](const std::string& table) {
            return !options.keepTables.count(table) && !missing.count(table);
        });
        state.aside.assign(aside.begin(), aside.end());
    }

    // Every local key that differs from the shadow, then every shadow key gone here.
    void buildChangeSet() {
        Stopwatch watch(result.timing.digestSeconds);
        changes.clear();
        bool rejoining = !state.joined && state.hasPrior;
        for (size_t i = 0; i < view.keys.size(); ++i) {
            const Value* agreed = state.shadow.find(view.keys[i]);
            std::string digest = SyncCrypto::contentDigest(view.texts[i]);
            if (!agreed || agreed->asText() != digest) changes.add(view.keys[i]);
            if (!rejoining || (agreed && agreed->asText() == digest)) continue;
            const Value* before = state.prior.find(view.keys[i]);
            if (!before || before->asText() != digest) localWins.insert(view.keys[i]);
        }
        for (const ValueMap::Entry& entry : state.shadow) {
            std::string k{std::string_view(entry.key)};
            if (localIndex.count(k) || !deletable(k)) continue;
            changes.add(k);
        }
        if (!rejoining) return;
        // Deleted here while away: the deletion wins too.
        for (const ValueMap::Entry& entry : state.prior) {
            std::string k{std::string_view(entry.key)};
            if (localIndex.count(k) || !deletable(k)) continue;
            changes.add(k);
            localWins.insert(k);
        }
    }

    // The key and JSON text of an opened item, or nothing when it cannot be read.
    struct Opened {
        std::string key;
        std::optional<std::string> json;
    };
    std::optional<Opened> open(const PulledItem& item) {
        std::optional<std::string> text;
        {
            Stopwatch watch(result.timing.sealSeconds);
            text = SyncCrypto::openBlob(context.keys, item.blob);
        }
        if (!text) return std::nullopt;
        std::optional<Value> plain = readJson(*text);
        if (!plain || !plain->isMap()) return std::nullopt;
        const Value* keyValue = plain->asMap().find("key");
        if (!keyValue || !keyValue->isText()) return std::nullopt;
        Opened opened{std::string(keyValue->asText()), std::nullopt};
        if (item.del) return opened;
        const Value* j = plain->asMap().find("json");
        // A record without a text would read as a deletion: it is damaged, not deleted.
        if (!j || !j->isText()) return std::nullopt;
        opened.json = std::string(j->asText());
        std::optional<KeyParts> parts = partsOf(opened.key);
        bool known = parts && (isStoreObject(parts->table) ||
                               view.tables.count(std::string(parts->table)) != 0);
        if (known) {
            std::optional<Value> decoded = readJson(*opened.json);
            if (!decoded || !decoded->isMap()) return std::nullopt;
        }
        return opened;
    }

    // The service's item at the witness's sequence number is the first answer of a pull from
    // just before it; anything else there means the service lost it, unless a newer version of
    // that key arrives in the same pull.
    struct Witness {
        bool checking = false;
        bool found = false;
        bool replaced = false;
        bool firstSeen = false;
    };

    void rememberWitness(int64_t seq, const std::string& key, const std::string& blob) {
        ValueMap ack;
        ack.set("seq", seq);
        ack.set("key", key);
        ack.set("blob", blobDigest(blob));
        state.ack = std::move(ack);
    }

    void pull() {
        bool joined = state.joined;
        bool checkedBackwards = false;
        Witness witness;
        std::optional<int64_t> ackSeq;
        std::string ackKey, ackBlob;
        if (state.ack) {
            const Value* seq = state.ack->find("seq");
            const Value* key = state.ack->find("key");
            const Value* blob = state.ack->find("blob");
            if (seq && seq->isInt() && key && key->isText() && blob && blob->isText() &&
                seq->asInt() > 0 && seq->asInt() == state.cursorOr0()) {
                ackSeq = seq->asInt();
                ackKey = std::string(key->asText());
                ackBlob = std::string(blob->asText());
                witness.checking = true;
            }
        }
        if (state.cursorOr0() == 0) state.unreadable = 0;
        bool firstPage = true;
        while (true) {
            int64_t since = state.cursorOr0();
            int64_t asked = firstPage && witness.checking ? since - 1 : since;
            PullAnswer page =
                readPullAnswer(call("pull", writePullRequest(context.credential, asked)));
            if (page.verifier && state.verifier && *page.verifier != *state.verifier) {
                result.passwordChanged = true;
                throw SyncError(std::string(kPasswordChangedMessage));
            }
            if (!checkedBackwards && since > 0 && page.seq && *page.seq < since) {
                // The service forgot what it had acknowledged (an old backup put back).
                resendEverything();
                checkedBackwards = true;
                witness = {};
                firstPage = false;
                continue;
            }
            checkedBackwards = true;
            std::optional<std::pair<std::string, std::string>> last;
            for (size_t i = 0; i < page.items.size(); ++i) {
                const PulledItem& item = page.items[i];
                if (firstPage && witness.checking && i == 0 && blobDigest(item.blob) == ackBlob) {
                    witness.found = true;  // already applied or pushed by this device
                    continue;
                }
                std::optional<Opened> opened = open(item);
                if (!opened) {
                    ++state.unreadable;
                    last.reset();
                    continue;
                }
                last = {opened->key, item.blob};
                if (witness.checking && opened->key == ackKey) witness.replaced = true;
                const std::string& key = opened->key;
                if (changes.contains(key) && !adopt.count(key) && (joined || localWins.count(key)))
                    continue;
                changes.remove(key);
                adopt.erase(key);
                if (opened->json)
                    state.shadow.set(key, Value(SyncCrypto::contentDigest(*opened->json)));
                else
                    state.shadow.erase(key);
                result.changes.push_back({key, std::move(opened->json)});
                ++result.applied;
            }
            if (page.seq) {
                if (*page.seq != state.cursorOr0()) {
                    if (last)
                        rememberWitness(*page.seq, last->first, last->second);
                    else
                        state.ack.reset();
                }
                state.cursor = *page.seq;
            }
            firstPage = false;
            // A service that says "more" without moving forward would be asked forever.
            if (!page.more || !page.seq || *page.seq <= since) break;
        }
        if (witness.checking && !witness.found && !witness.replaced && ackSeq) {
            // Another device pushed after the service was put back: its sequence moved on,
            // but this device's acknowledged item is gone.
            resendEverything();
            while (true) {
                int64_t since = state.cursorOr0();
                PullAnswer page =
                    readPullAnswer(call("pull", writePullRequest(context.credential, since)));
                for (const PulledItem& item : page.items) {
                    std::optional<Opened> opened = open(item);
                    if (!opened) {
                        ++state.unreadable;
                        continue;
                    }
                    // Every local key is in the change set now and wins; the rest is new here,
                    // unless this run took it already.
                    const std::string& key = opened->key;
                    if (changes.contains(key)) continue;
                    const Value* agreed = state.shadow.find(key);
                    if (opened->json && agreed &&
                        agreed->asText() == SyncCrypto::contentDigest(*opened->json))
                        continue;
                    if (opened->json)
                        state.shadow.set(key, Value(SyncCrypto::contentDigest(*opened->json)));
                    else
                        state.shadow.erase(key);
                    result.changes.push_back({key, std::move(opened->json)});
                    ++result.applied;
                }
                if (page.seq) state.cursor = *page.seq;
                if (!page.more || !page.seq || *page.seq <= since) break;
            }
        }
    }

    // The service lost changes: this device's records count as unknown to it and go again.
    // What this run already took from the service stays agreed.
    void resendEverything() {
        result.serverLostChanges = true;
        std::unordered_set<std::string> taken;
        for (const RemoteChange& change : result.changes) taken.insert(change.key);
        for (size_t i = 0; i < state.shadow.size(); ++i)
            if (!taken.count(std::string(std::string_view(state.shadow[i].key))))
                state.shadow.valueAt(i) = Value("");
        buildChangeSet();
        for (const std::string& key : taken) changes.remove(key);
        state.cursor = 0;
        state.ack.reset();
        state.unreadable = 0;
    }

    // Deletions over the brake are held back, per table; the other changes go.
    std::vector<std::string> holdDeletions(std::vector<std::string> keys) {
        if (options.allowDeletions) return keys;
        std::map<std::string, size_t> deleting;
        for (const std::string& key : keys)
            if (!localIndex.count(key)) ++deleting[std::string(tableOf(key))];
        std::set<std::string> held;
        for (const auto& [table, count] : deleting) {
            if (count <= kMassDeletionFloor) continue;
            size_t known = 0;
            std::string prefix = table + "/";
            for (const auto& [key, digest] : state.shadow)
                if (std::string_view(key).starts_with(prefix)) ++known;
            for (const std::string& key : view.keys)
                if (key.starts_with(prefix) && !state.shadow.find(key)) ++known;
            if (count * 4 > known) {
                result.heldDeletions.push_back(HeldDeletions{table, count});
                held.insert(table);
            }
        }
        if (held.empty()) return keys;
        std::erase_if(keys, [&](const std::string& key) {
            return !localIndex.count(key) && held.count(std::string(tableOf(key)));
        });
        return keys;
    }

    int64_t nextRevision() {
        int64_t now = context.nowMillis();
        result.lastRevision = std::max(now, result.lastRevision + 1);
        state.revision = std::max(state.revision, result.lastRevision);
        return result.lastRevision;
    }

    // Pushes keys in batches; returns the keys the service refused.
    std::vector<std::string> pushKeys(const std::vector<std::string>& keys,
                                      std::optional<int64_t>& refusedBelow) {
        std::vector<std::string> refused;
        for (size_t start = 0; start < keys.size(); start += kMaxPushItems) {
            size_t end = std::min(keys.size(), start + kMaxPushItems);
            std::vector<PushItem> items;
            std::vector<std::optional<std::string>> texts;
            {
                Stopwatch watch(result.timing.sealSeconds);
                for (size_t i = start; i < end; ++i) {
                    const std::string& key = keys[i];
                    const std::string* json = localText(key);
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
            if (answer.refusedBelow)
                refusedBelow = std::max(refusedBelow.value_or(0), *answer.refusedBelow);
            bool all = true;
            for (size_t i = 0; i < items.size(); ++i) {
                const std::string& key = keys[start + i];
                if (!accepted.count(items[i].k)) {
                    all = false;
                    refused.push_back(key);
                } else if (texts[i]) {
                    state.shadow.set(key, Value(SyncCrypto::contentDigest(*texts[i])));
                } else {
                    state.shadow.erase(key);
                }
            }
            result.pushed += items.size();
            int64_t batch = static_cast<int64_t>(items.size());
            if (answer.seq && all && state.cursorOr0() == *answer.seq - batch) {
                state.cursor = *answer.seq;
                // The batch's last item took the last number.
                rememberWitness(*answer.seq, keys[end - 1], items.back().blob);
            }
        }
        return refused;
    }

    void push() {
        std::vector<std::string> keys = holdDeletions(changes.remaining());
        std::optional<int64_t> refusedBelow;
        std::vector<std::string> refused = pushKeys(keys, refusedBelow);
        // Refused as older than this device's own earlier revision: the counter went back (a
        // state lost or an older version's clock), not the edit. Go again above it, once.
        if (!refused.empty() && refusedBelow) {
            result.lastRevision = std::max(result.lastRevision, *refusedBelow);
            std::optional<int64_t> again;
            refused = pushKeys(refused, again);
        }
        for (const std::string& key : refused) {
            adopt.insert(key);
            state.adopt.push_back(key);
            state.cursor = 0;
            state.ack.reset();
        }
    }
};

}  // namespace

LocalView takeLocalView(const AppDefinition& definition, const RecordStore& store) {
    LocalView view;
    for (const TableDef& table : definition.tables) {
        view.tables.insert(table.key);
        if (table.numberPrefix) view.numberPrefixes[table.key] = *table.numberPrefix;
    }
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
        // No table or no id: nothing a record could be stored under.
        if (slash == std::string::npos || slash == 0 || slash + 1 == change.key.size()) continue;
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
    result.lastRevision = std::max(context.lastRevision, state.revision);
    Run run{view, state, context, options, result, {}, {}, {}, {}, {}};
    run.localIndex.reserve(view.keys.size());
    for (size_t i = 0; i < view.keys.size(); ++i) run.localIndex.emplace(view.keys[i], i);
    try {
        run.settleAside();
        run.buildChangeSet();
        run.adopt.insert(state.adopt.begin(), state.adopt.end());
        run.pull();
        // Keys the pull took over are no longer waiting for the remote copy.
        std::erase_if(state.adopt, [&](const std::string& key) { return !run.adopt.count(key); });
        run.renumberClashes();
        run.markSharedNumbers();
        run.push();
        state.hasAdopt = true;
        state.joined = true;
        state.prior = {};
        state.hasPrior = false;
        state.last = context.nowMillis();
        state.error.reset();
        if (!result.heldDeletions.empty()) result.error = std::string(kDeletionsHeld);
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
        return {keys, first.verifier, false};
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
    return {keys, after.verifier, true};
}

}  // namespace medora
