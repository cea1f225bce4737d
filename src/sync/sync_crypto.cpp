/*
 * Turns a password and salt into two keys, then uses one to seal and open texts and the other to
 * blind record keys, and encodes the results as text. Derivation comes first: the other steps take
 * the finished keys and keep no state between calls. A sealed text carries its own nonce and tag,
 * so opening it needs only the keys. A blob that cannot be opened comes back as nothing, while a
 * library failure during derivation, sealing or hashing throws std::runtime_error.
 */
#include "sync/sync_crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

#include "base/json.h"
#include "sync/sync_error.h"

namespace medora {
namespace {

constexpr char kStandardAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Packs three bytes into 24 bits and cuts those into four six-bit indexes. The bytes of "Man" (77,
// 97, 110) give 19, 22, 5 and 46, which is "TWFu".
std::string encode64(ByteView bytes, const char* alphabet, bool fill) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += alphabet[n >> 18];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    size_t rest = bytes.size() - i;
    // One leftover byte needs two characters, two need three. The unused low bits stay zero, which
    // fromBase64 insists on. With fill, "M" becomes "TQ==" and "Ma" becomes "TWE=".
    if (rest > 0) {
        uint32_t n = bytes[i] << 16;
        if (rest == 2) n |= bytes[i + 1] << 8;
        out += alphabet[n >> 18];
        out += alphabet[(n >> 12) & 63];
        if (rest == 2) out += alphabet[(n >> 6) & 63];
        if (fill) out.append(rest == 1 ? "==" : "=");
    }
    return out;
}

// Sextet value per byte, 64 for anything outside the standard alphabet.
constexpr std::array<uint8_t, 256> kSextets = [] {
    std::array<uint8_t, 256> t{};
    // Real sextets end at 63, so 64 sets a bit that none of them has, and fromBase64 can OR many
    // lookups together and test that bit once.
    t.fill(64);
    for (int i = 0; i < 64; ++i)
        t[static_cast<uint8_t>(kStandardAlphabet[i])] = static_cast<uint8_t>(i);
    return t;
}();

// Frees the cipher context on each way out of a function, including the throw in sealText.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

std::string digestHex(std::string_view bytes, const EVP_MD* md) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out, &length, md, nullptr) != 1) {
        throw std::runtime_error("digest failed");
    }
    // Only the bytes the hash produced are written out, not the whole buffer: 20 bytes of SHA-1
    // give 40 characters.
    return SyncCrypto::hex({out, length});
}

}  // namespace

Value KdfParams::toValue() const {
    ValueMap m;
    m.set("alg", alg);
    m.set("iter", iterations);
    return m;
}

// Only a missing member falls back to the legacy count. One that is present but is not a map, or
// lacks "alg" or an integer "iter", throws. A count of 60000 passes and 59999 does not.
KdfParams KdfParams::fromServiceAnswer(const Value* member) {
    if (member == nullptr) return {std::string(kKdfAlgorithm), kLegacyKdfIterations};
    const Value* alg = member->isMap() ? member->asMap().find("alg") : nullptr;
    const Value* iter = member->isMap() ? member->asMap().find("iter") : nullptr;
    if (alg == nullptr || !alg->isText() || alg->asText() != kKdfAlgorithm || iter == nullptr ||
        !iter->isInt() || iter->asInt() < kLegacyKdfIterations ||
        iter->asInt() > kMaxKdfIterations) {
        throw SyncError(std::string(kWeakKdfMessage));
    }
    return {std::string(kKdfAlgorithm), iter->asInt()};
}

Bytes SyncCrypto::randomBytes(size_t count) {
    Bytes out(count);
    if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) {
        throw std::runtime_error("the secure random source failed");
    }
    return out;
}

SyncKeys SyncCrypto::deriveSyncKeys(std::string_view password, ByteView salt,
                                    const KdfParams& kdf) {
    // Only a positive count is required here. The lower limit for settings named by a service is
    // enforced in KdfParams::fromServiceAnswer, so read them through it first.
    if (kdf.alg != kKdfAlgorithm || kdf.iterations < 1) {
        throw std::invalid_argument("unsupported key derivation");
    }
    uint8_t material[64];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), static_cast<int>(kdf.iterations),
                          EVP_sha256(), sizeof material, material) != 1) {
        throw std::runtime_error("key derivation failed");
    }
    SyncKeys keys;
    // The order of the halves is part of the format: swapping them would make existing blobs
    // unreadable and change the blinded keys.
    std::copy(material, material + 32, keys.contentKey.begin());
    std::copy(material + 32, material + 64, keys.blindingKey.begin());
    // A plain memset just before the buffer dies may be optimized away; this call is not.
    OPENSSL_cleanse(material, sizeof material);
    return keys;
}

std::string SyncCrypto::sealText(const SyncKeys& keys, std::string_view text) {
    // GCM adds no padding, so the ciphertext is as long as the text. Five bytes of text give 12 +
    // 5 + 16 = 33 bytes, or 44 Base64 characters.
    Bytes sealed(kNonceBytes + text.size() + kTagBytes);
    Bytes nonce = randomBytes(kNonceBytes);
    // The cipher reads the nonce from this same place, so the one sent is the one used. Repeating
    // a nonce under one key would break GCM's protection.
    std::copy(nonce.begin(), nonce.end(), sealed.begin());
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                                        keys.contentKey.data(), sealed.data()) == 1;
    ok = ok && EVP_EncryptUpdate(ctx.get(), sealed.data() + kNonceBytes, &length,
                                 reinterpret_cast<const uint8_t*>(text.data()),
                                 static_cast<int>(text.size())) == 1;
    // Writes no further bytes in GCM mode but completes the tag, so it must run before the tag is
    // fetched.
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), sealed.data() + kNonceBytes + length, &length) == 1;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes,
                                   sealed.data() + kNonceBytes + text.size()) == 1;
    if (!ok) throw std::runtime_error("sealing failed");
    return base64(sealed);
}

std::optional<std::string> SyncCrypto::openBlob(const SyncKeys& keys, std::string_view blob) {
    std::optional<Bytes> sealed = fromBase64(blob);
    // Exactly 28 bytes is a sealed empty text. Anything shorter would make the unsigned
    // subtraction below wrap around.
    if (!sealed || sealed->size() < kMinSealedBytes) return std::nullopt;
    size_t cipherBytes = sealed->size() - kMinSealedBytes;
    const uint8_t* nonce = sealed->data();
    const uint8_t* cipher = nonce + kNonceBytes;
    uint8_t* tag = sealed->data() + kNonceBytes + cipherBytes;
    std::string plain(cipherBytes, '\0');
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                                        keys.contentKey.data(), nonce) == 1;
    ok = ok && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<uint8_t*>(plain.data()), &length,
                                 cipher, static_cast<int>(cipherBytes)) == 1;
    // The tag must be set before EVP_DecryptFinal_ex, which checks it. Until that succeeds the
    // decrypted bytes are unverified, so they are returned only after the last step.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) == 1;
    ok = ok && EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<uint8_t*>(plain.data()) + length,
                                   &length) == 1;
    if (!ok || !isValidUtf8(plain)) return std::nullopt;
    return plain;
}

// Uses no nonce, so the same keys and record key give the same result on each call, unlike
// sealText.
std::string SyncCrypto::blindRecordKey(const SyncKeys& keys, std::string_view recordKey) {
    uint8_t mac[32];
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), keys.blindingKey.data(), static_cast<int>(keys.blindingKey.size()),
             reinterpret_cast<const uint8_t*>(recordKey.data()), recordKey.size(), mac,
             &length) == nullptr) {
        throw std::runtime_error("blinding failed");
    }
    return hex({mac, length});
}

std::string SyncCrypto::contentDigest(std::string_view json) {
    return digestHex(json, EVP_sha1());
}

// Keys from a wrong password fail the tag check in openBlob and give false. Comparing the text
// also turns down other blobs sealed with the right keys.
bool SyncCrypto::verifierMatches(const SyncKeys& keys, std::string_view verifier) {
    std::optional<std::string> text = openBlob(keys, verifier);
    return text && *text == kSyncCheckText;
}

size_t SyncCrypto::utf16Length(std::string_view utf8) {
    size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80) ++units;  // each code point starts with a non-continuation byte
        if (c >= 0xF0) ++units;           // four-byte sequences need a surrogate pair
    }
    return units;
}

// Units are counted, not bytes or visible characters: seven letters are refused, while four emoji
// of four bytes each make eight units and pass.
void SyncCrypto::checkPasswordLength(std::string_view password) {
    if (utf16Length(password) < 8) throw SyncError(std::string(kShortPasswordMessage));
}

std::array<uint8_t, 32> SyncCrypto::sha256(std::string_view bytes) {
    std::array<uint8_t, 32> out{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("digest failed");
    }
    return out;
}

bool SyncCrypto::constantTimeEqual(ByteView a, ByteView b) {
    // Different lengths return at once; only the contents are compared in constant time.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string SyncCrypto::hex(ByteView bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string SyncCrypto::base64(ByteView bytes) {
    return encode64(bytes, kStandardAlphabet, true);
}

std::string SyncCrypto::base64UrlNoFill(ByteView bytes) {
    return encode64(bytes, kUrlAlphabet, false);
}

std::optional<Bytes> SyncCrypto::fromBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    size_t fill = 0;
    // A text that is not empty has at least four characters here, so looking at the last but one
    // stays in range.
    if (!text.empty() && text.back() == '=') fill = text[text.size() - 2] == '=' ? 2 : 1;
    Bytes out(text.size() / 4 * 3 - fill);
    const auto* in = reinterpret_cast<const uint8_t*>(text.data());
    // A group with fill is left to the code after the loop. A "=" in an earlier group is outside
    // the alphabet and is refused like any other stray byte.
    const size_t whole = fill ? text.size() - 4 : text.size();
    uint8_t* to = out.data();
    uint8_t bad = 0;  // ORed sextets: bit 6 set when any byte was outside the alphabet
    for (size_t i = 0; i < whole; i += 4, to += 3) {
        uint8_t a = kSextets[in[i]], b = kSextets[in[i + 1]], c = kSextets[in[i + 2]],
                d = kSextets[in[i + 3]];
        bad |= a | b | c | d;
        uint32_t n = (uint32_t{a} << 18) | (uint32_t{b} << 12) | (uint32_t{c} << 6) | d;
        to[0] = static_cast<uint8_t>(n >> 16);
        to[1] = static_cast<uint8_t>(n >> 8);
        to[2] = static_cast<uint8_t>(n);
    }
    if (bad & 64) return std::nullopt;
    if (fill) {
        const uint8_t* last = in + whole;
        uint8_t a = kSextets[last[0]], b = kSextets[last[1]], c = fill == 1 ? kSextets[last[2]] : 0;
        if ((a | b | c) & 64) return std::nullopt;
        // Canonical form only: the bits that the fill leaves over must be zero.
        if (fill == 2 ? (b & 0x0F) != 0 : (c & 0x03) != 0) return std::nullopt;
        // For "TQ==" the sextets are 19 and 16, giving 76 | 1 = 77, which is "M". "TR==" would
        // give the same byte, but its sextet 17 leaves a low bit set and was refused above.
        to[0] = static_cast<uint8_t>((a << 2) | (b >> 4));
        if (fill == 1) to[1] = static_cast<uint8_t>((b << 4) | (c >> 2));
    }
    return out;
}

}  // namespace medora
