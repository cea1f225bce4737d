/*
 * Checks the sentence a user sees when a delete is refused, in three languages. The test writes
 * its own translation files, points the process-wide localization at them, and saves an order that
 * refers to a person. For each language it then tries to delete that person and compares the
 * message.
 */
#include <gtest/gtest.h>

#include "app/app_controller.h"
#include "base/errors.h"
#include "l10n/localization.h"
#include "platform/clock.h"
#include "support/test_support.h"

namespace medora {
namespace {

using testing::TempDir;

// The process-wide language, switched for one test and put back to English afterwards.
class GlobalLanguage {
public:
    explicit GlobalLanguage(const std::string& assets) : previous_(localization().assetsDir()) {
        localization().setAssetsDir(assets);
    }
    ~GlobalLanguage() {
        localization().setLanguage("en");
        localization().setAssetsDir(previous_);
    }

private:
    std::string previous_;
};

// "{what}" in a refusal is the table label translated and lower-cased by the language's rules.
TEST(WhatLabel, RefusalNamesTheTableInTheCurrentLanguage) {
    TempDir assets;
    std::filesystem::create_directories(assets.path() + "/l10n");
    const std::string sentence =
        "This record is used by {n} other records ({what} {name}). Delete or change those first.";
    auto file = [&](const std::string& order) {
        return "{\"" + sentence + "\": \"{n}: {what} {name}\", \"Order\": \"" + order + "\"}";
    };
    assets.write("l10n/ru.json", file("ЗАКАЗ"));
    assets.write("l10n/tr.json", file("SIPARIŞ"));
    assets.write("l10n/de.json", file("Auftrag"));
    // Made after the files exist and before the app, so it is destroyed after the app and later
    // tests find English again.
    GlobalLanguage language(assets.path());

    TempDir data;
    ManualClock clock;
    testing::ManualScheduler scheduler(clock);
    auto appOwner = testing::makeApp(testing::testDefinition(), clock, scheduler, data.path());
    AppController& app = *appOwner;
    app.loadAll();
    auto person =
        app.saveRecord(*app.newRecord(app.definition().tableByKey("people")), {{"name", "Ann"}});
    app.saveRecord(*app.newRecord(app.definition().tableByKey("orders")), {{"person", person->id}});

    // The 1 fills {n}, for the single order; "Order" is looked up as ЗАКАЗ and lower-cased to
    // заказ for {what}, and the order's number fills {name}.
    for (auto [code, expected] : {std::pair{"ru", "1: заказ ORD-0001"},
                                  {"tr", "1: sıparış ORD-0001"},
                                  {"de", "1: Auftrag ORD-0001"}}) {
        localization().setLanguage(code);
        try {
            app.deleteRecord(*person);
            FAIL() << "deleting a referenced person must be refused";
        } catch (const UserError& e) {
            EXPECT_EQ(std::string(e.what()), expected) << code;
        }
    }
    // A refused delete must leave the record in the store, which also lets the loop try it again.
    EXPECT_NE(app.store().getRecord("people", person->id), nullptr);
}

}  // namespace
}  // namespace medora
