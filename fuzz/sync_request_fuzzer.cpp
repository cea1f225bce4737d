// Feeds arbitrary bodies to the sync service's four endpoints over a real SQLite database that
// holds one account (its key is in the dictionary) with a cloud copy. Nothing may crash; every
// answer is a JSON object; every refusal has a known status and only an "error" member.
//
// The first input byte picks the endpoint; the rest is the request body.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/json.h"
#include "sqlite_sync_storage.h"
#include "sync_service.h"

namespace {

constexpr const char* kAccountKey = "fuzz-account-key-0123456789abcdefghijklmnopq";

medora::SyncService& service() {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("medora-fuzz-sync-" + std::to_string(getpid()) + ".db"))
                                        .string();
    // Made before the storage, so gone after it: the database files go with the process.
    static const struct Removal {
        ~Removal() {
            for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
        }
    } removal;
    static medora::SqliteSyncStorage storage = [] {
        std::filesystem::remove(path);
        return medora::SqliteSyncStorage(path);
    }();
    static const bool added = storage.addAccount("fuzz", medora::accountKeyHash(kAccountKey), 0);
    static medora::SyncService s(storage, {8 * 1024 * 1024, 500, 1e9, 1e9},
                                 [] { return int64_t{1781000000000}; });
    static const bool copied = [] {
        medora::SyncCredential c{kAccountKey, std::string(24, 'f'), "diagnostic-medora"};
        medora::InitRequest init{medora::SyncCrypto::base64(medora::Bytes(16, 0)),
                                 medora::SyncCrypto::base64(medora::Bytes(49, 1)), false,
                                 medora::KdfParams{}};
        return s.handle("init", medora::writeInitRequest(c, init)).status == 200;
    }();
    if (!added || !copied) __builtin_trap();
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* endpoints[] = {"state", "init", "pull", "push"};
    std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    medora::ServiceAnswer answer = service().handle(endpoints[data[0] % 4], body);
    std::optional<medora::Value> parsed = medora::readJson(answer.body);
    if (!parsed || !parsed->isMap()) __builtin_trap();
    if (answer.status == 200) return 0;
    switch (answer.status) {
        case 400:
        case 401:
        case 404:
        case 409:
        case 413:
        case 429:
            break;
        default:
            __builtin_trap();
    }
    if (parsed->asMap().size() != 1 || !parsed->asMap().find("error")) __builtin_trap();
    return 0;
}
