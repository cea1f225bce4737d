/*
 * Keeps each entry as one item in the default Secret Service collection, found again by its "key"
 * attribute under a shared schema. Every call blocks until the service answers, and an error it
 * reports reaches the caller as a SecureStoreError through fail.
 */
#include "platform/linux/secret_service/libsecret_store.h"

#include <libsecret/secret.h>

#include <string>

namespace medora {

namespace {

const SecretSchema* schema() {
    static const SecretSchema s = {
        "org.medora.Entry",
        SECRET_SCHEMA_NONE,
        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &s;
}

[[noreturn]] void fail(GError* error) {
    // The text is copied before the GError is freed, because the exception outlives it.
    std::string message = error && error->message ? error->message : "secret service failed";
    if (error) g_error_free(error);
    throw SecureStoreError(message);
}

}  // namespace

std::optional<std::string> LibsecretStore::get(std::string_view key) {
    const std::string k(key);
    GError* error = nullptr;
    gchar* found =
        secret_password_lookup_sync(schema(), nullptr, &error, "key", k.c_str(), nullptr);
    // A null result means either failure or no such entry, so the error is checked first.
    if (error) fail(error);
    if (!found) return std::nullopt;
    std::string out(found);
    secret_password_free(found);
    return out;
}

void LibsecretStore::set(std::string_view key, std::string_view value) {
    const std::string k(key), v(value);
    const std::string label = "Medora " + k;
    GError* error = nullptr;
    if (!secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), v.c_str(),
                                    nullptr, &error, "key", k.c_str(), nullptr))
        fail(error);
}

void LibsecretStore::remove(std::string_view key) {
    const std::string k(key);
    GError* error = nullptr;
    // The return value is also false when nothing matched, so only the error counts and removing
    // an absent key succeeds.
    secret_password_clear_sync(schema(), nullptr, &error, "key", k.c_str(), nullptr);
    if (error) fail(error);
}

}  // namespace medora
