// The rules the settings screen and `medora-cli settings set` share: what a box starts with,
// what a typed text stores, and what is refused without changing the working copy.

#include <gtest/gtest.h>

#include "app/settings_fields.h"
#include "base/errors.h"

namespace medora {
namespace {

TEST(SettingsFields, BoxesStartFromTheStoredTextOrTheMoneySymbol) {
    const MoneyFormat money{"Rs", 0};
    const ValueMap stored{{"business", "City Lab"}, {"phone", int64_t(5550123)}, {"currency", ""}};
    struct Case {
        const char* key;
        ValueMap settings;
        std::string text;
    } cases[] = {
        {"business", stored, "City Lab"},
        {"phone", stored, "5550123"},  // a number typed into a file by hand shows as text
        {"address", stored, ""},
        {"currency", {}, "Rs"},    // absent: the symbol money is shown with
        {"currency", stored, ""},  // stored empty stays empty
    };
    for (const Case& c : cases)
        EXPECT_EQ(settingsFieldText(c.settings, *findSettingsField(c.key), money), c.text) << c.key;
}

TEST(SettingsFields, AssignmentsStoreTrimmedTextAndRefuseWhatCannotPrint) {
    struct Case {
        const char* key;
        const char* value;
        Value stored;         // null: refused
        const char* refusal;  // the sentence when refused
    } cases[] = {
        {"business", "  City Lab  ", "City Lab", nullptr},
        {"business", "", "", nullptr},
        {"footer", "Thank you.\n", "Thank you.", nullptr},
        {"currency", " € ", "€", nullptr},
        {"decimals", "2", int64_t(2), nullptr},
        {"decimals", " 0", int64_t(0), nullptr},
        {"address", "12 Main Road\nNairobi", {}, "\"Address\" must be one line of text."},
        {"phone", "555\t0123", {}, "\"Phone\" must be one line of text."},
        {"decimals", "1", {}, "Decimals must be 0 or 2."},
        {"decimals", "two", {}, "Decimals must be 0 or 2."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        ValueMap settings{{"business", "Old"}, {"decimals", int64_t(2)}};
        const ValueMap before = settings;
        if (c.stored.isNull()) {
            try {
                putSettingsAssignment(settings, c.key, c.value);
                ADD_FAILURE() << "stored";
            } catch (const UserError& e) {
                EXPECT_STREQ(e.what(), c.refusal);
            }
            EXPECT_EQ(settings, before);
        } else {
            putSettingsAssignment(settings, c.key, c.value);
            EXPECT_EQ(settings.get(c.key), c.stored);
        }
    }
}

TEST(SettingsFields, OnlyTheIntegerTwoShowsTwoDecimals) {
    struct Case {
        Value decimals;
        bool two;
    } cases[] = {{int64_t(2), true}, {2.0, true}, {int64_t(0), false}, {"2", false}, {{}, false}};
    for (const Case& c : cases) {
        ValueMap settings;
        if (!c.decimals.isNull()) settings.set("decimals", c.decimals);
        EXPECT_EQ(showsTwoDecimals(settings), c.two) << c.decimals.toText();
    }
}

}  // namespace
}  // namespace medora
