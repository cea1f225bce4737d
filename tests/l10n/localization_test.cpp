/*
 * Exercises a Localization object from choosing a language to reading texts. The tests point it at
 * a temporary assets folder, then set the language directly or restore it from a secure store and
 * the system's locales. A lookup uses the English text as key and gives that text back when the
 * language has no usable translation. Later tests cover what is written to the store, when
 * listeners are called, and lookups from a second thread while the language changes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "l10n/localization.h"
#include "platform/system_locales.h"
#include "support/memory_secure_store.h"
#include "support/test_support.h"

namespace medora {
namespace {

using testing::MemorySecureStore;
using testing::TempDir;

class FixedLocales : public SystemLocales {
public:
    explicit FixedLocales(std::vector<std::string> list, bool fail = false)
        : list_(std::move(list)), fail_(fail) {}
    std::vector<std::string> preferredLocales() const override {
        if (fail_) throw std::runtime_error("no locale service");
        return list_;
    }

private:
    std::vector<std::string> list_;
    bool fail_;
};

// An assets folder with translation files written by the test.
class Assets {
public:
    void write(const std::string& code, const std::string& json) {
        std::filesystem::create_directories(dir.path() + "/l10n");
        dir.write("l10n/" + code + ".json", json);
    }
    TempDir dir;
};

TEST(Localization, TranslateRules) {
    Assets assets;
    assets.write("fr", R"({
        "Orders": "Commandes",
        "Imported {n} {what}.": "{n} {what} importé(s).",
        "Empty": "",
        "Number": 5,
        "and {n} more": "et {n} de plus",
        "Paid {n} today": "Payé {n} aujourd'hui",
        "Page {n} of 9": "Page {n} sur 9"
    })");
    Localization l10n;
    // realFiles() hands out a reference to an object this test does not own, so the shared_ptr
    // gets a deleter that does nothing; the default one would delete it.
    l10n.useAssets(assets.dir.path(),
                   std::shared_ptr<FileSystem>(&testing::realFiles(), [](FileSystem*) {}));
    l10n.setLanguage("fr");
    ASSERT_EQ(l10n.currentLanguage(), "fr");

    // For a text without values, "and 3 more" becomes the key "and {n} more", is found as "et {n}
    // de plus", and gets its 3 back. The number returns as written, so 1,250.50 keeps its English
    // separators. "Page 2 of 8" would need the key "Page {n} of 8", which the file lacks, so the
    // English text stays.
    struct Case {
        std::string text;
        Placeholders values;
        std::string expected;
    } cases[] = {
        {"Orders", {}, "Commandes"},
        {"Imported {n} {what}.", {{"n", "12"}, {"what", "patients"}}, "12 patients importé(s)."},
        // Missing and empty translations, and non-text values, show the English text filled.
        {"No {what} yet", {{"what", "orders"}}, "No orders yet"},
        {"Empty", {}, "Empty"},
        {"Number", {}, "Number"},
        // The first number run, commas and points included, goes through the template.
        {"and 3 more", {}, "et 3 de plus"},
        {"Paid 1,250.50 today", {}, "Payé 1,250.50 aujourd'hui"},
        {"Page 2 of 9", {}, "Page 2 sur 9"},
        // Only the first run is replaced; with values given the template is not tried.
        {"Page 2 of 8", {}, "Page 2 of 8"},
        {"and 3 more", {{"x", "y"}}, "and 3 more"},
        // A value that holds a placeholder is not filled again.
        {"{a} and {b}", {{"a", "{b}"}, {"b", "B"}}, "{b} and B"},
    };
    for (const Case& c : cases) EXPECT_EQ(l10n.translate(c.text, c.values), c.expected) << c.text;
}

TEST(Localization, EnglishNeverReadsAFileAndBrokenFilesShowEnglish) {
    Assets assets;
    // The file has to differ from English, otherwise reading it by mistake would go unnoticed.
    assets.write("en", R"({"Orders": "Not English", "and {n} more": "X {n}"})");
    assets.write("de", "{ not json");
    assets.write("ru", R"(["a list"])");
    Localization l10n;
    l10n.useAssets(assets.dir.path(),
                   std::shared_ptr<FileSystem>(&testing::realFiles(), [](FileSystem*) {}));
    for (std::string code : {"en", "de", "ru", "ja"}) {  // ja: no file at all
        l10n.setLanguage(code);
        // The chosen code stays current even when its file is broken or absent; only the texts
        // fall back to English.
        EXPECT_EQ(l10n.currentLanguage(), code);
        EXPECT_EQ(l10n.translate("Orders"), "Orders") << code;
        EXPECT_EQ(l10n.translate("and 4 more"), "and 4 more") << code;
    }
    l10n.setLanguage("xx");
    EXPECT_EQ(l10n.currentLanguage(), "en");
}

TEST(Localization, RestoreFromStoreOrSystem) {
    Assets assets;
    assets.write("fr", R"({"Orders": "Commandes"})");
    const FixedLocales german({"de_CH.UTF-8", "fr_FR"});

    // A null stored value means no entry at all; that and an empty entry both leave the choice to
    // the system list. The list is taken in order and codes without a row are passed over: iw_IL
    // becomes he, which the program lacks, so in_ID decides and gives id.
    struct Case {
        std::optional<std::string> stored;
        bool failRead;
        std::vector<std::string> system;
        std::string expected;
    } cases[] = {
        {"fr", false, {"de_CH"}, "fr"},
        {" fr\n", false, {}, "fr"},
        {"xx", false, {"de_CH"}, "en"},  // a stored code we do not know: English
        {std::nullopt, false, {"de_CH.UTF-8", "fr"}, "de"},
        {"", false, {"de_CH.UTF-8", "fr"}, "de"},
        {"fr", true, {"de-CH", "fr"}, "de"},  // unreadable store: the system decides
        {std::nullopt, false, {"in"}, "id"},
        {std::nullopt, false, {"iw_IL", "in_ID"}, "id"},
        {std::nullopt, false, {"nl_NL"}, "en"},
        {std::nullopt, false, {"C", "zh-Hans-CN"}, "zh"},
        {std::nullopt, false, {}, "en"},
    };
    for (const Case& c : cases) {
        Localization l10n;
        l10n.useAssets(assets.dir.path(),
                       std::shared_ptr<FileSystem>(&testing::realFiles(), [](FileSystem*) {}));
        auto store = std::make_shared<MemorySecureStore>();
        if (c.stored) store->entries["qv.lang.v1"] = *c.stored;
        store->failReads = c.failRead;
        EXPECT_FALSE(l10n.ready());
        l10n.restoreLanguage(store, FixedLocales(c.system));
        EXPECT_TRUE(l10n.ready());
        EXPECT_EQ(l10n.currentLanguage(), c.expected) << c.stored.value_or("(none)");
    }

    Localization l10n;
    l10n.useAssets(assets.dir.path(),
                   std::shared_ptr<FileSystem>(&testing::realFiles(), [](FileSystem*) {}));
    // With no store and a locale service that throws, restoring still completes and leaves
    // English.
    l10n.restoreLanguage(nullptr, FixedLocales({}, true));
    EXPECT_EQ(l10n.currentLanguage(), "en");
}

TEST(Localization, ChoiceIsStoredOnlyOnceRestored) {
    Assets assets;
    Localization l10n;
    l10n.useAssets(assets.dir.path(),
                   std::shared_ptr<FileSystem>(&testing::realFiles(), [](FileSystem*) {}));
    auto store = std::make_shared<MemorySecureStore>();
    l10n.setLanguage("de");  // before restore there is no store handle
    EXPECT_TRUE(store->entries.empty());

    store->entries["qv.lang.v1"] = "klingon";
    l10n.restoreLanguage(store, FixedLocales({"fr"}));
    // Restoring overrides the de chosen earlier, and the unknown stored code means English even
    // though the system offers fr.
    EXPECT_EQ(l10n.currentLanguage(), "en");
    l10n.setLanguage("ur");
    EXPECT_EQ(store->entries["qv.lang.v1"], "ur");
    EXPECT_TRUE(l10n.currentLanguageRow().rightToLeft);
    l10n.setLanguage("xx");  // falls back to English and stores a valid code
    EXPECT_EQ(store->entries["qv.lang.v1"], "en");

    store->failWrites = true;
    l10n.setLanguage("ko");  // a failed write is ignored
    EXPECT_EQ(l10n.currentLanguage(), "ko");
    // The new choice holds in memory only; the store keeps the last code that was written.
    EXPECT_EQ(store->entries["qv.lang.v1"], "en");
}

TEST(Localization, ListenersHearLanguageChanges) {
    Assets assets;
    Localization l10n;
    l10n.useAssets(assets.dir.path(),
                   std::shared_ptr<FileSystem>(&testing::realFiles(), [](FileSystem*) {}));
    std::vector<std::string> heard;
    // The callback reads currentLanguage(), so the new language must already be in place when
    // listeners are called. Starting from English, setting en or repeating ja changes nothing and
    // is not heard.
    auto id = l10n.addListener([&] { heard.push_back(l10n.currentLanguage()); });
    l10n.setLanguage("en");
    l10n.setLanguage("ja");
    l10n.setLanguage("ja");
    l10n.setLanguage("tr");
    l10n.removeListener(id);
    l10n.setLanguage("en");
    EXPECT_EQ(heard, (std::vector<std::string>{"ja", "tr"}));
}

// A reader on another thread sees one whole table or the other while the language flips.
TEST(Localization, BackgroundReaderNeverSeesAMixedTable) {
    Assets assets;
    assets.write("fr", R"({"A": "fr-A", "B": "fr-B"})");
    assets.write("de", R"({"A": "de-A", "B": "de-B"})");
    Localization l10n;
    l10n.useAssets(assets.dir.path(),
                   std::shared_ptr<FileSystem>(&testing::realFiles(), [](FileSystem*) {}));
    // Set before the reader starts; otherwise its first lookup could return the plain key "A".
    l10n.setLanguage("fr");
    std::atomic<bool> stop{false};
    // Only the reader touches this set until join() returns, so it needs no lock; stop is shared
    // while both threads run and is therefore atomic.
    std::set<std::string> pairs;
    std::thread reader([&] {
        while (!stop) {
            std::string a = l10n.translate("A");
            pairs.insert(a);
        }
    });
    for (int i = 0; i < 200; ++i) l10n.setLanguage(i % 2 ? "fr" : "de");
    stop = true;
    reader.join();
    // A bare "A" here would mean that a lookup ran while no table was in place.
    for (const std::string& seen : pairs) EXPECT_TRUE(seen == "fr-A" || seen == "de-A") << seen;
}

}  // namespace
}  // namespace medora
