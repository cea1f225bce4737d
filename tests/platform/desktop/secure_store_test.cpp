// The secure store on the Secret Service, and the settings-file fallback when none answers.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>

#include "memory_secure_store.h"
#include "platform/linux/secret_service/libsecret_store.h"
#include "platform/qt/fallback_secure_store.h"
#include "support/test_support.h"

namespace medora {
namespace {

// Runs under a private session bus with an unlocked gnome-keyring (see with_keyring.sh).
TEST(SecretService, StoresReadsAndRemovesTheLanguageChoice) {
    LibsecretStore store;
    store.set("qv.lang.v1", "ar");
    EXPECT_EQ(store.get("qv.lang.v1"), "ar");
    store.set("qv.lang.v1", "de");
    EXPECT_EQ(store.get("qv.lang.v1"), "de") << "a second write replaces the entry";
    // Nothing here writes this entry; an absent entry is an empty answer, not an error.
    EXPECT_EQ(store.get("qv.device.v1"), std::nullopt);
    store.remove("qv.lang.v1");
    EXPECT_EQ(store.get("qv.lang.v1"), std::nullopt);
    // Removing an entry that is already gone must not throw, since an exception would fail the
    // test.
    store.remove("qv.lang.v1");
}

TEST(SecretService, TheFallbackStaysUnusedWhileTheServiceAnswers) {
    testing::TempDir folder;
    FallbackSecureStore store(std::make_shared<LibsecretStore>(),
                              QString::fromStdString(folder.file("device-settings.json")));
    store.set("qv.lang.v1", "fr");
    store.set("qv.sync.v1", "keys");
    EXPECT_EQ(store.get("qv.lang.v1"), "fr");
    EXPECT_FALSE(store.usingFallback());
    // The store was given this path, but the file must not appear as long as the service takes the
    // writes.
    EXPECT_FALSE(folder.exists("device-settings.json"));
    store.remove("qv.sync.v1");
}

// Reads the settings file directly, past the store under test. A file that cannot be opened or is
// not a JSON object gives an empty object, so a missing key alone does not prove that the file
// exists.
QJsonObject fileObject(const testing::TempDir& folder) {
    QFile file(QString::fromStdString(folder.file("device-settings.json")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

TEST(NoSecretService, LanguageAndDeviceIdGoToTheSettingsFileButKeysNever) {
    // A bus address where nothing listens: the Secret Service cannot answer.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/medora-test-bus", 1);
    // D-Bus can also find or start a session bus through the X11 display. Both changes to the
    // environment last for the rest of the process, so later tests in it cannot reach the service
    // either.
    unsetenv("DISPLAY");
    testing::TempDir folder;
    auto system = std::make_shared<LibsecretStore>();
    // Makes sure the service really fails here; otherwise the checks below would say nothing about
    // the fallback.
    EXPECT_THROW(system->get("qv.lang.v1"), SecureStoreError);

    FallbackSecureStore store(system, QString::fromStdString(folder.file("device-settings.json")));
    store.set("qv.lang.v1", "ur");
    store.set("qv.device.v1", "d-42");
    EXPECT_TRUE(store.usingFallback());
    EXPECT_EQ(store.get("qv.lang.v1"), "ur");
    EXPECT_EQ(store.get("qv.device.v1"), "d-42");
    // Sync keys are refused both ways. Reading throws instead of returning nullopt, so a caller
    // can tell "cannot be kept here" from "nothing saved".
    EXPECT_THROW(store.set("qv.sync.v1", "secret keys"), SecureStoreError);
    EXPECT_THROW(store.get("qv.sync.v1"), SecureStoreError);
    // Looks into the file itself to show that the two allowed entries were written and that the
    // refused one left no trace.
    const QJsonObject saved = fileObject(folder);
    EXPECT_EQ(saved.value("qv.lang.v1").toString(), "ur");
    EXPECT_EQ(saved.value("qv.device.v1").toString(), "d-42");
    EXPECT_FALSE(saved.contains("qv.sync.v1"));
    store.remove("qv.lang.v1");
    EXPECT_FALSE(fileObject(folder).contains("qv.lang.v1"));
    EXPECT_EQ(store.get("qv.lang.v1"), std::nullopt);
}

TEST(FallbackSecureStore, SwitchesOnTheFirstFailureOfTheSystemStore) {
    // Says which calls of the system store fail and whether the store must have moved to the file
    // by the end of the case.
    struct Case {
        bool failReads, failWrites, expectFallback;
    };
    for (const Case c : {Case{false, false, false}, Case{true, false, true},
                         Case{false, true, true}, Case{true, true, true}}) {
        SCOPED_TRACE(std::to_string(c.failReads) + std::to_string(c.failWrites));
        testing::TempDir folder;
        auto system = std::make_shared<testing::MemorySecureStore>();
        system->failReads = c.failReads;
        system->failWrites = c.failWrites;
        FallbackSecureStore store(system,
                                  QString::fromStdString(folder.file("device-settings.json")));
        // A failing read already causes the switch, yet the caller only sees that there is no
        // entry.
        EXPECT_EQ(store.get("qv.lang.v1"), std::nullopt);
        // If only writes fail, the read above succeeds and this call makes the switch; the value
        // must still be kept, now in the file.
        store.set("qv.lang.v1", "sw");
        EXPECT_EQ(store.get("qv.lang.v1"), "sw");
        EXPECT_EQ(store.usingFallback(), c.expectFallback);
        EXPECT_EQ(folder.exists("device-settings.json"), c.expectFallback);
        // The value lives in one place only. After a failed read it goes to the file even when the
        // system store could have taken the write.
        EXPECT_EQ(system->entries.count("qv.lang.v1"), c.expectFallback ? 0u : 1u);
    }
}

TEST(FallbackSecureStore, NoSystemStoreAtAllUsesTheFileFromTheStart) {
    testing::TempDir folder;
    // A null system store is allowed and counts as the fallback at once, without a failing call
    // first. The refusal of sync keys holds here too.
    FallbackSecureStore store(nullptr, QString::fromStdString(folder.file("device-settings.json")));
    EXPECT_TRUE(store.usingFallback());
    store.set("qv.device.v1", "d-1");
    EXPECT_EQ(store.get("qv.device.v1"), "d-1");
    EXPECT_THROW(store.set("qv.sync.v1", "k"), SecureStoreError);
}

}  // namespace
}  // namespace medora
