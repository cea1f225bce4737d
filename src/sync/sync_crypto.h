#pragma once
// The stateless cryptography of sync: the two keys derived from the sync password, sealed blobs
// (AES-256-GCM), blinded record keys (HMAC-SHA256), the content digest (SHA-1), the password
// verifier, and the encodings they travel in.
//
//   SyncKeys keys = SyncCrypto::deriveSyncKeys(password, salt, KdfParams{});
//   std::string blob = SyncCrypto::sealText(keys, "{\"key\":\"orders/x\",\"json\":null}");
//   std::optional<std::string> text = SyncCrypto::openBlob(keys, blob);  // nothing when damaged

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"

namespace medora {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// Every peer derives the keys with 60,000 iterations unless the service names a stronger
// setting in a "kdf" member; new copies use the common count, so any peer can join them.
inline constexpr int64_t kLegacyKdfIterations = 60000;
inline constexpr int64_t kNewKdfIterations = kLegacyKdfIterations;
// A service asking for more than this would stall the device for minutes.
inline constexpr int64_t kMaxKdfIterations = 10000000;
inline constexpr std::string_view kKdfAlgorithm = "pbkdf2-sha256";
inline constexpr std::string_view kWeakKdfMessage =
    "The sync service asked for weak encryption settings. Sync was not turned on.";
inline constexpr std::string_view kShortPasswordMessage = "Use at least 8 characters.";

// Same in every installation, so every device sharing a cloud copy can check a verifier.
inline constexpr std::string_view kSyncCheckText = "medora-sync-check-v1.";

inline constexpr size_t kSaltBytes = 16;
inline constexpr size_t kNonceBytes = 12;
inline constexpr size_t kTagBytes = 16;
inline constexpr size_t kMinSealedBytes = kNonceBytes + kTagBytes;

struct SyncKeys {
    std::array<uint8_t, 32> contentKey{};
    std::array<uint8_t, 32> blindingKey{};
    bool operator==(const SyncKeys&) const = default;
};

// How the keys of one cloud copy are derived; travels as {"alg":"pbkdf2-sha256","iter":N}.
struct KdfParams {
    std::string alg = std::string(kKdfAlgorithm);
    int64_t iterations = kNewKdfIterations;

    Value toValue() const;
    // The common setting goes without a "kdf" member, as every peer assumes it then.
    bool isCommon() const { return alg == kKdfAlgorithm && iterations == kLegacyKdfIterations; }
    // Reads the "kdf" member of a service answer (null pointer when absent: the legacy count).
    // Throws SyncError(kWeakKdfMessage) for an unknown algorithm or an iteration count outside
    // [kLegacyKdfIterations, kMaxKdfIterations], so a hostile service cannot weaken the keys.
    static KdfParams fromServiceAnswer(const Value* member);
    bool operator==(const KdfParams&) const = default;
};

class SyncCrypto {
public:
    // From the operating system's secure random source; throws std::runtime_error if it fails.
    static Bytes randomBytes(size_t count);
    static Bytes newSalt() { return randomBytes(kSaltBytes); }

    // PBKDF2-HMAC-SHA256 over the password's UTF-8 bytes, 64 bytes cut into the two keys.
    // Slow by design: run it off the interface thread.
    static SyncKeys deriveSyncKeys(std::string_view password, ByteView salt, const KdfParams& kdf);

    // Standard Base64 of nonce, ciphertext and tag; a fresh nonce every call.
    static std::string sealText(const SyncKeys& keys, std::string_view text);
    // The text, or nothing for every failure: not Base64, too short, wrong key, altered bytes,
    // plaintext that is not strict UTF-8.
    static std::optional<std::string> openBlob(const SyncKeys& keys, std::string_view blob);

    // 64 lowercase hex characters: HMAC-SHA256 under the blinding key of the record key's bytes.
    static std::string blindRecordKey(const SyncKeys& keys, std::string_view recordKey);
    // 40 lowercase hex characters: SHA-1 of the JSON text. Never sent.
    static std::string contentDigest(std::string_view json);

    static std::string makeVerifier(const SyncKeys& keys) { return sealText(keys, kSyncCheckText); }
    static bool verifierMatches(const SyncKeys& keys, std::string_view verifier);

    // Throws SyncError(kShortPasswordMessage) for fewer than 8 UTF-16 code units.
    static void checkPasswordLength(std::string_view password);
    // UTF-16 code units of a UTF-8 text (code points above U+FFFF count two).
    static size_t utf16Length(std::string_view utf8);

    static std::array<uint8_t, 32> sha256(std::string_view bytes);
    // Compares without an early exit, so timing tells nothing about where two secrets differ.
    static bool constantTimeEqual(ByteView a, ByteView b);

    static std::string hex(ByteView bytes);
    // Standard alphabet with "=" fill.
    static std::string base64(ByteView bytes);
    // URL-safe alphabet without fill (device ids, account keys).
    static std::string base64UrlNoFill(ByteView bytes);
    // Strict: standard alphabet, length a multiple of four, fill only at the end, no spaces,
    // unused bits zero. Nothing for anything else.
    static std::optional<Bytes> fromBase64(std::string_view text);
};

inline ByteView asBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace medora
