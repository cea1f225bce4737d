/*
 * Keeps each entry as one generic credential whose blob is the value's raw bytes. Reading, writing
 * and removing all build the credential's name through targetOf, so they meet on the same one. An
 * absent credential is a normal outcome when reading or removing.
 */
#include "platform/windows/credential_store.h"

// windows.h first: wincred.h builds on its types.
#include <windows.h>

#include <wincred.h>

#include "platform/windows/wide_text.h"

namespace medora {

namespace {

std::wstring targetOf(std::string_view key) {
    return L"Medora/" + wideFromUtf8(key);
}

// Reads GetLastError() itself, so call it directly after the call that failed.
[[noreturn]] void fail(const char* what) {
    throw SecureStoreError(std::string(what) + " (error " + std::to_string(GetLastError()) + ")");
}

}  // namespace

std::optional<std::string> CredentialStore::get(std::string_view key) {
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(targetOf(key).c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        if (GetLastError() == ERROR_NOT_FOUND) return std::nullopt;
        fail("cannot read the credential");
    }
    // The blob has no closing zero, so its length comes from the size field; it is copied before
    // CredFree releases it.
    std::string value(reinterpret_cast<const char*>(credential->CredentialBlob),
                      credential->CredentialBlobSize);
    CredFree(credential);
    return value;
}

void CredentialStore::set(std::string_view key, std::string_view value) {
    // The structure takes non-const pointers, so these copies must live until CredWriteW returns.
    std::wstring target = targetOf(key);
    std::string blob(value);
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    if (!CredWriteW(&credential, 0)) fail("cannot write the credential");
}

void CredentialStore::remove(std::string_view key) {
    if (!CredDeleteW(targetOf(key).c_str(), CRED_TYPE_GENERIC, 0) &&
        GetLastError() != ERROR_NOT_FOUND)
        fail("cannot remove the credential");
}

}  // namespace medora
