/*
 * Keeps the entries in a plain map and checks a failure flag before touching it, so a refused call
 * changes nothing; removal counts as a write.
 */
#pragma once
// A secure store in memory that can be told to fail reads or writes.

#include <map>
#include <optional>
#include <string>

#include "platform/secure_store.h"

namespace medora::testing {

class MemorySecureStore : public SecureStore {
public:
    std::optional<std::string> get(std::string_view key) override {
        if (failReads) throw SecureStoreError("store locked");
        auto it = entries.find(std::string(key));
        // A missing key gives nothing, which differs from a stored empty string.
        if (it == entries.end()) return std::nullopt;
        return it->second;
    }
    void set(std::string_view key, std::string_view value) override {
        if (failWrites) throw SecureStoreError("store locked");
        entries[std::string(key)] = std::string(value);
    }
    void remove(std::string_view key) override {
        if (failWrites) throw SecureStoreError("store locked");
        entries.erase(std::string(key));
    }

    // Open to the test, which can look here even while reads are set to fail.
    std::map<std::string, std::string> entries;
    bool failReads = false;
    bool failWrites = false;
};

}  // namespace medora::testing
