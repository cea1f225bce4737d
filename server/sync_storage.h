#pragma once
// Where the sync server keeps its accounts and cloud copies. SQLite serves by default
// (SqliteSyncStorage); a PostgreSQL backend implements the same interface.
//
// A business is one account's copy for one app: the account key authorises the request and
// names the account, the request's "app" picks the copy under it. A request can reach only the
// copies of the account whose key it carries.
//
// Every operation may be called from many threads at once. Writes to one business are
// serialised, and each accepted item gets that business's next sequence number inside the
// write's transaction, so a puller never sees a later number before an earlier one.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sync/sync_crypto.h"
#include "sync/sync_messages.h"

namespace medora {

using KeyHash = std::array<uint8_t, 32>;

struct BusinessRef {
    int64_t account = 0;
    std::string app;
};

struct CloudCopy {
    std::string salt;
    std::string verifier;
    KdfParams kdf;
};

struct PullPage {
    std::vector<PulledItem> items;
    int64_t seq = 0;  // after the last item of the page, or the copy's latest when it has none
    bool more = false;
    std::string verifier;
};

struct PushOutcome {
    std::vector<std::string> accepted;
    int64_t seq = 0;  // the copy's latest sequence number after the push
    // The highest stored revision of this device that refused an item, if any did.
    std::optional<int64_t> refusedBelow;
};

enum class InitOutcome { Created, Replaced, AlreadyExists };

class SyncStorage {
public:
    virtual ~SyncStorage() = default;

    // False when an account of that name exists already.
    virtual bool addAccount(std::string_view name, const KeyHash& keyHash, int64_t nowMillis) = 0;
    // False when no active account has that name.
    virtual bool revokeAccount(std::string_view name) = 0;
    // The active account whose key hashes to keyHash; compared in constant time.
    virtual std::optional<int64_t> accountByKeyHash(const KeyHash& keyHash) = 0;

    virtual std::optional<CloudCopy> cloudCopy(const BusinessRef& business) = 0;
    // Sets up the copy; with reset an existing copy is replaced: its items become replaced versions
    // and the new salt, verifier and key derivation hold. Sequence numbers keep growing.
    virtual InitOutcome initCopy(const BusinessRef& business, const CloudCopy& copy, bool reset,
                                 int64_t nowMillis) = 0;
    // Items stored after `since` in sequence order, at most `limit`; nothing when the business
    // has no copy.
    virtual std::optional<PullPage> pull(const BusinessRef& business, int64_t since,
                                         size_t limit) = 0;
    // Stores each item unless this device already stored a newer revision of its key (an
    // out-of-order retry). Items from different devices are ordered by arrival alone. The
    // replaced version of an item is kept until pruned. Nothing when there is no copy.
    virtual std::optional<PushOutcome> push(const BusinessRef& business, std::string_view device,
                                            const std::vector<PushItem>& items,
                                            int64_t nowMillis) = 0;
    // Removes the versions replaced before the given time; returns how many.
    virtual int64_t prune(int64_t replacedBeforeMillis) = 0;
};

}  // namespace medora
