#pragma once
// The secure store with a way out: when the system's store does not answer (no Secret Service
// on the session bus, a locked keyring), the language choice and the device id, which are not
// secrets, go to a plain settings file in the data folder. Any other entry (the sync keys) is
// refused as before, so keys never reach a plain file. Once the system's store has failed, it
// is not asked again in this run.

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/secure_store.h"

namespace medora {

class FallbackSecureStore : public SecureStore {
public:
    // `primary` may be null (no system store on this platform). `settingsFile` is asked for
    // the file's path only when the file is first needed.
    FallbackSecureStore(std::shared_ptr<SecureStore> primary,
                        std::function<QString()> settingsFile);
    FallbackSecureStore(std::shared_ptr<SecureStore> primary, QString settingsFile)
        : FallbackSecureStore(std::move(primary), [settingsFile] { return settingsFile; }) {}

    std::optional<std::string> get(std::string_view key) override;
    void set(std::string_view key, std::string_view value) override;
    void remove(std::string_view key) override;

    // True once the plain file stands in, so the settings screen can say so.
    bool usingFallback() const { return fallback_; }
    static bool mayFallBack(std::string_view key);

private:
    std::optional<std::string> readFile(std::string_view key) const;
    void writeFile(std::string_view key, const std::optional<std::string>& value);

    const QString& file() const;
    // Runs `call` on the system store; false when the file stands in for it (then only for
    // the keys that may fall back; others throw).
    bool tryPrimary(std::string_view key, const std::function<void()>& call);

    std::shared_ptr<SecureStore> primary_;
    std::function<QString()> fileSource_;
    mutable std::optional<QString> file_;
    std::mutex mutex_;
    std::atomic<bool> fallback_ = false;
};

}  // namespace medora
