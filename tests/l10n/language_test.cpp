/*
 * Checks how a language is picked and how text is lower-cased, mostly through tables of input and
 * expected output. A locale string, which may come from environment variables, is reduced to a
 * language code, and a code without a row in the language table falls back to English.
 * Lower-casing comes in two forms, one that takes no language and one for labels that follows the
 * rules of a given language. The last test searches stored records in other letter case.
 */
#include <gtest/gtest.h>

#include "app/record_rows.h"
#include "l10n/language.h"
#include "l10n/system_language.h"
#include "l10n/text_case.h"
#include "platform/clock.h"
#include "platform/environment_locales.h"
#include "support/test_support.h"

namespace medora {
namespace {

TEST(LanguageTable, SeventeenRowsInMenuOrderWithTwoRightToLeft) {
    std::string codes;
    std::string rightToLeft;
    for (const Language& language : languages()) {
        codes += std::string(language.code) + " ";
        if (language.rightToLeft) rightToLeft += std::string(language.code) + " ";
    }
    EXPECT_EQ(codes, "en ar bn de es fr hi id ja ko pt ru sw tr ur vi zh ");
    EXPECT_EQ(rightToLeft, "ar ur ");
    // Bengali and Hindi names, by code point.
    EXPECT_EQ(findLanguage("bn")->nativeName, "\u09AC\u09BE\u0982\u09B2\u09BE");
    EXPECT_EQ(findLanguage("hi")->nativeName, "\u0939\u093F\u0928\u094D\u0926\u0940");
    EXPECT_EQ(findLanguage("vi")->nativeName, "Tiếng Việt");
    EXPECT_EQ(findLanguage("xx"), nullptr);
    EXPECT_EQ(languageOrEnglish("xx").code, "en");
}

// Region, script, encoding and modifier are cut off, three-letter codes are shortened (deu to de)
// and old codes replaced (iw to he). The result need not be a language the program has: he, yi,
// jv, ro and sr are not in the table.
TEST(SystemLanguage, LocaleNamesAndDeprecatedCodes) {
    struct Case {
        const char* locale;
        const char* language;
    } cases[] = {
        {"de_CH.UTF-8", "de"}, {"pt-BR", "pt"}, {"zh-Hans-CN", "zh"}, {"sr@latin", "sr"},
        {"EN_us", "en"},       {"in", "id"},    {"iw_IL", "he"},      {"ji", "yi"},
        {"jw", "jv"},          {"mo", "ro"},    {"deu", "de"},        {"cmn-Hans", "zh"},
        {" fr ", "fr"},        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(languageOfLocale(c.locale), c.language) << c.locale;
}

// LANGUAGE gives a colon-separated list whose empty parts are dropped. After it comes one locale,
// the first one set of LC_ALL, LC_MESSAGES and LANG, with C and POSIX left out: "::ko" with
// C.UTF-8 gives just ko.
TEST(EnvironmentLocales, LanguageListThenTheMessagesLocale) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        Env env;
        std::vector<std::string> expected;
    } cases[] = {
        {{{"LANGUAGE", "de_CH:fr"}, {"LANG", "en_US.UTF-8"}}, {"de_CH", "fr", "en_US.UTF-8"}},
        {{{"LC_ALL", "tr_TR.UTF-8"}, {"LC_MESSAGES", "ja_JP"}, {"LANG", "ru_RU"}}, {"tr_TR.UTF-8"}},
        {{{"LC_MESSAGES", "ja_JP"}, {"LANG", "ru_RU"}}, {"ja_JP"}},
        {{{"LANGUAGE", "::ko"}, {"LANG", "C.UTF-8"}}, {"ko"}},
        {{{"LANG", "POSIX"}}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        EnvironmentLocales locales([&](const char* name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            if (it == c.env.end() || it->second.empty()) return std::nullopt;
            return it->second;
        });
        EXPECT_EQ(locales.preferredLocales(), c.expected);
    }
}

TEST(TextCase, LowerCasesEveryScriptWithCapitals) {
    struct Case {
        const char* text;
        const char* lower;
    } cases[] = {
        {"New ORDER", "new order"},
        {"ÉCHANTILLON À ÇA", "échantillon à ça"},
        {"ŁÓDŹ ŒUVRE ĞŞİ", "łódź œuvre ğşi"},
        {"ĐƠN HÀNG XÉT NGHIỆM", "đơn hàng xét nghiệm"},
        {"ЗАКАЗ ЁЖ ЇЖАК", "заказ ёж їжак"},
        {"ΠΑΡΑΓΓΕΛΊΑ Ά", "παραγγελία ά"},
        {"ՀԱՅԵՐԵՆ", "հայերեն"},
        {"ＡＢＣ", "ａｂｃ"},
        {"الطلبات 注文 주문 आदेश", "الطلبات 注文 주문 आदेश"},
        {"A\xFF"
         "B\xC3",
         "a\xFF"
         "b\xC3"},  // stray bytes are kept
    };
    // The stray-byte strings are written as two literals because a hex escape takes every hex
    // digit that follows, and B is one.
    for (const Case& c : cases) EXPECT_EQ(lowerCaseText(c.text), c.lower) << c.text;

    EXPECT_EQ(lowerCaseLabel("IŞIK İLAÇ", "tr"), "ışık ilaç");
    EXPECT_EQ(lowerCaseLabel("IŞIK", "en"), "işik");
    EXPECT_EQ(lowerCaseLabel("Auftrag", "de"), "Auftrag");
}

// Names typed in any script are found in other letter case, as ASCII names are.
TEST(TextCase, ListSearchIgnoresLetterCaseInEveryScript) {
    AppDefinition def = testing::testDefinition();
    ManualClock clock;
    RecordStore store(clock);
    for (const char* name : {"Ivan Petrov", "Иван Петров", "ÇAĞLA ÖZ", "Nguyễn Văn Đức"}) {
        auto r = std::make_shared<Record>();
        r->table = "people";
        r->id = store.newRecordId();
        r->values.set("name", Value(name));
        store.putRecord(r);
    }
    const TableDef& people = def.tableByKey("people");
    auto found = [&](std::string_view search) {
        std::string names;
        for (const RecordPtr& r : listRecords(def, store, people, search, ""))
            names += textOf(*r, "name") + ";";
        return names;
    };
    EXPECT_EQ(found("ПЕТР"), "Иван Петров;");
    EXPECT_EQ(found("çağla"), "ÇAĞLA ÖZ;");
    EXPECT_EQ(found("VĂN ĐỨC"), "Nguyễn Văn Đức;");
    // Letter case is ignored but scripts stay apart: PETR finds the Latin spelling and not Иван
    // Петров.
    EXPECT_EQ(found("PETR"), "Ivan Petrov;");
}

}  // namespace
}  // namespace medora
