// The secure store of Windows programs, the Credential Manager (under Wine in CI): entries
// survive the object that wrote them, hold any UTF-8 text, and an absent entry is no error.

#if defined(_WIN32)

#include "platform/windows/credential_store.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/process.h"

namespace medora {
namespace {

TEST(CredentialStore, EntriesAreKeptWhole) {
    // Names of this run only: the Credential Manager outlives the test.
    const std::string key = "qv.test." + std::to_string(processId());
    const std::string other = key + ".other";
    struct Case {
        const char* what;
        std::string value;
    } cases[] = {
        {"a language code", "ar"},
        {"Arabic and Hindi", "مختبر الشفاء ٣ · प्रयोगशाला ४"},
        {"a key with bytes of every kind", std::string("k\0e\xFF y\n", 7)},
        {"nothing", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CredentialStore{}.set(key, c.value);
        EXPECT_EQ(CredentialStore{}.get(key), c.value);
    }

    CredentialStore store;
    EXPECT_EQ(store.get(other), std::nullopt);
    store.set(other, "second");
    store.remove(key);
    EXPECT_EQ(store.get(key), std::nullopt);
    EXPECT_EQ(store.get(other), "second");
    EXPECT_NO_THROW(store.remove(key));
    store.remove(other);
    EXPECT_EQ(store.get(other), std::nullopt);
}

}  // namespace
}  // namespace medora

#endif
