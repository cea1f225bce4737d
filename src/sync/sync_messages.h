#pragma once
// The wire format of the sync service: the request and answer objects of its four endpoints
// ("state", "init", "pull", "push"), written and read in one place for the client and the
// server. Requests open with the credential: "account", "device", "app".
//
// The server reads requests strictly (a malformed request is refused with a sentence); the
// client reads answers leniently, as the protocol says (a missing member reads as none).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/value.h"
#include "sync/sync_crypto.h"

namespace medora {

inline constexpr size_t kMaxPushItems = 150;
inline constexpr size_t kMaxBlobChars = 1024 * 1024;
inline constexpr size_t kMaxVerifierChars = 1024;

// A value read from a request, or the sentence that says why it was refused.
template <class T>
class Parsed {
public:
    Parsed(T value) : value_(std::move(value)) {}
    static Parsed refused(std::string why) {
        Parsed p;
        p.error_ = std::move(why);
        return p;
    }
    explicit operator bool() const { return value_.has_value(); }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return &*value_; }
    const std::string& error() const { return error_; }

private:
    Parsed() = default;
    std::optional<T> value_;
    std::string error_;
};

struct SyncCredential {
    std::string account;  // the account key the service issued
    std::string device;   // this installation's device id
    std::string app;      // the app definition id
};

struct InitRequest {
    std::string salt;      // standard Base64 of 16 bytes
    std::string verifier;  // sealed check text
    bool reset = false;
    KdfParams kdf;
};

struct PushItem {
    std::string k;  // blinded record key, 64 lowercase hex
    int64_t rev = 0;
    bool del = false;
    std::string blob;
    bool operator==(const PushItem&) const = default;
};

struct PulledItem {
    std::string blob;
    bool del = false;
    bool operator==(const PulledItem&) const = default;
};

struct StateAnswer {
    bool ready = false;
    std::string salt;
    std::string verifier;
    KdfParams kdf;
};

struct PullAnswer {
    std::vector<PulledItem> items;
    std::optional<int64_t> seq;
    bool more = false;
    std::optional<std::string> verifier;
};

struct PushAnswer {
    std::vector<std::string> accepted;
    std::optional<int64_t> seq;
    // When items were refused as older than a revision this device stored before: the highest
    // such revision. A device whose counter went back (a lost state) pushes again above it.
    std::optional<int64_t> refusedBelow;
};

// Client side: request bodies as compact JSON.
std::string writeStateRequest(const SyncCredential& credential);
std::string writeInitRequest(const SyncCredential& credential, const InitRequest& init);
std::string writePullRequest(const SyncCredential& credential, int64_t since);
std::string writePushRequest(const SyncCredential& credential, const std::vector<PushItem>& items);

// Client side: answers as the protocol reads them. readStateAnswer throws
// SyncError(kWeakKdfMessage) when a ready copy asks for key derivation weaker than allowed.
StateAnswer readStateAnswer(const Value& answer);
PullAnswer readPullAnswer(const Value& answer);
PushAnswer readPushAnswer(const Value& answer);
// The sentence of an error answer: its "error" member, else "Sync failed (status)."
std::string errorMessageOf(const Value& answer, int status);

// Server side: strict readers of one request object.
Parsed<SyncCredential> readCredential(const Value& request);
Parsed<InitRequest> readInitRequest(const Value& request);
Parsed<int64_t> readPullRequest(const Value& request);
Parsed<std::vector<PushItem>> readPushRequest(const Value& request);

// Server side: answer bodies.
std::string writeStateAnswer(const std::optional<StateAnswer>& state);  // nothing: not ready
std::string writePullAnswer(const std::vector<PulledItem>& items, int64_t seq, bool more,
                            const std::string& verifier);
std::string writePushAnswer(const std::vector<std::string>& accepted, int64_t seq,
                            std::optional<int64_t> refusedBelow = std::nullopt);
std::string writeErrorAnswer(std::string_view sentence);

// Device ids: "^[A-Za-z0-9_-]{22,64}$".
bool isValidDeviceId(std::string_view id);

}  // namespace medora
