// Opens arbitrary texts and bytes as sealed blobs. Nothing may crash; Base64 that decodes must
// encode back to the same text (one spelling per byte string); whatever opens is strict UTF-8;
// a text sealed here opens to itself, and with any one byte altered opens to nothing.
//
// The first input byte picks the mode: 0 the rest is a blob text, 1 the rest is the blob's
// bytes, 2 the rest is a text to seal (the byte after it picks which sealed byte to alter).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "sync/sync_crypto.h"

namespace {

const medora::SyncKeys& keys() {
    static const medora::SyncKeys k = medora::SyncCrypto::deriveSyncKeys(
        "fuzz password", medora::Bytes(16, 0), {"pbkdf2-sha256", 1});
    return k;
}

void checkOpened(const std::optional<std::string>& opened) {
    if (opened && !medora::isValidUtf8(*opened)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using medora::SyncCrypto;
    if (size == 0) return 0;
    const uint8_t mode = data[0] % 3;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (mode == 0) {
        std::optional<medora::Bytes> decoded = SyncCrypto::fromBase64(rest);
        if (decoded && SyncCrypto::base64(*decoded) != rest) __builtin_trap();
        checkOpened(SyncCrypto::openBlob(keys(), rest));
    } else if (mode == 1) {
        checkOpened(SyncCrypto::openBlob(keys(), SyncCrypto::base64(medora::asBytes(rest))));
    } else {
        if (rest.empty()) return 0;
        std::string_view text = rest.substr(0, rest.size() - 1);
        const uint8_t pick = static_cast<uint8_t>(rest.back());
        if (!medora::isValidUtf8(text)) return 0;
        std::string blob = SyncCrypto::sealText(keys(), text);
        std::optional<std::string> opened = SyncCrypto::openBlob(keys(), blob);
        if (!opened || *opened != text) __builtin_trap();
        medora::Bytes bytes = *SyncCrypto::fromBase64(blob);
        bytes[pick % bytes.size()] ^= static_cast<uint8_t>(1u << (pick % 8));
        if (SyncCrypto::openBlob(keys(), SyncCrypto::base64(bytes))) __builtin_trap();
    }
    return 0;
}
