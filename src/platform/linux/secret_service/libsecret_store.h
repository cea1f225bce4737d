#pragma once
// The secure store on the freedesktop Secret Service (GNOME Keyring, KWallet) through
// libsecret. Calls block on the session bus, so callers make them off the GUI thread.

#include "platform/secure_store.h"

namespace medora {

class LibsecretStore : public SecureStore {
public:
    std::optional<std::string> get(std::string_view key) override;
    void set(std::string_view key, std::string_view value) override;
    void remove(std::string_view key) override;
};

}  // namespace medora
