#pragma once
// The secure store on Windows: generic credentials of the Credential Manager, one per entry,
// named "Medora/<key>" and readable only by the signed-in user.

#include "platform/secure_store.h"

namespace medora {

class CredentialStore : public SecureStore {
public:
    std::optional<std::string> get(std::string_view key) override;
    void set(std::string_view key, std::string_view value) override;
    void remove(std::string_view key) override;
};

}  // namespace medora
