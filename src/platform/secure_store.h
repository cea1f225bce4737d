#pragma once
// The operating system's per-user store of small text entries (libsecret on Linux, Credential
// Manager on Windows): the language choice, the device id and the sync keys live here.
// A store may be locked, missing or refuse a write; callers decide how to fall back.
//
//   if (auto code = store.get("qv.lang.v1")) ...;   // nothing: no such entry
//   store.set("qv.lang.v1", "de");                   // throws SecureStoreError on failure

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace medora {

class SecureStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecureStore {
public:
    virtual ~SecureStore() = default;
    // The entry's text, or nothing when there is no such entry. Throws SecureStoreError when
    // the store cannot be read.
    virtual std::optional<std::string> get(std::string_view key) = 0;
    // Throws SecureStoreError when the entry cannot be written.
    virtual void set(std::string_view key, std::string_view value) = 0;
    // Removing an absent entry is not a failure. Throws SecureStoreError.
    virtual void remove(std::string_view key) = 0;
};

}  // namespace medora
