// Values that keep their direction inside text of the other direction: which values are
// isolated, how runs inside a written paragraph are found, and the sentences translate fills.

#include <gtest/gtest.h>

#include "l10n/bidi.h"
#include "l10n/localization.h"
#include "support/test_support.h"

namespace medora {
namespace {

const std::string LRI = "\u2066";
const std::string FSI = "\u2068";
const std::string PDI = "\u2069";

// A value without right-to-left letters, set left to right whatever surrounds it.
std::string iso(const std::string& value) {
    return LRI + value + PDI;
}

// A value with right-to-left letters, set in the direction of its first letter.
std::string fsi(const std::string& value) {
    return FSI + value + PDI;
}

TEST(Bidi, ValuesAreIsolatedWhereTheyCouldBeReordered) {
    struct Case {
        const char* kind;
        bool rightToLeft;
        std::string value;
        std::string expected;
    } cases[] = {
        {"phone", true, "+92 300 5550120", iso("+92 300 5550120")},
        {"sample number", true, "LAB-0004", iso("LAB-0004")},
        {"record number", true, "MR-0001", iso("MR-0001")},
        {"e-mail", true, "ayesha.khan@example.pk", iso("ayesha.khan@example.pk")},
        {"amount, Latin currency", true, "Rs 1,250.00", iso("Rs 1,250.00")},
        {"negative amount", true, "-Rs 40", iso("-Rs 40")},
        {"count", true, "12", iso("12")},
        {"date", true, "07 Mar 2025", iso("07 Mar 2025")},
        {"Arabic name", true, "أحمد علي", "أحمد علي"},
        {"Arabic with digits", true, "شارع 5", fsi("شارع 5")},
        {"English then Arabic", true, "Dr محمد", fsi("Dr محمد")},
        // No letter at all: a first-strong isolate would take the Arabic after it.
        {"normal range", true, "0.6–1.2", iso("0.6–1.2")},
        {"range with spaces", true, "3.5 – 5.5", iso("3.5 – 5.5")},
        {"at least", true, "≥ 40", iso("≥ 40")},
        {"amount without a currency", true, "1,250.00", iso("1,250.00")},
        {"Arabic-Indic digits", true, "١٢٣", iso("١٢٣")},
        {"punctuation only", true, "—", "—"},
        {"empty", true, "", ""},
        {"already isolated", true, iso("LAB-0004"), iso("LAB-0004")},
        {"already isolated by FSI", true, fsi("LAB-0004"), fsi("LAB-0004")},
        {"two isolates side by side", true, iso("a") + " " + iso("b"),
         iso(iso("a") + " " + iso("b"))},
        // Arabic held in an inner isolate does not decide the outer one's direction.
        {"Arabic only inside an inner isolate", true, fsi("أحمد") + " 12",
         iso(fsi("أحمد") + " 12")},
        // Left-to-right text: only a right-to-left value can be reordered.
        {"phone, English", false, "+92 300 5550120", "+92 300 5550120"},
        {"sample number, English", false, "LAB-0004", "LAB-0004"},
        {"Arabic name, English", false, "أحمد علي", fsi("أحمد علي")},
        {"Urdu name, English", false, "عائشہ خان", fsi("عائشہ خان")},
        {"Hebrew, English", false, "שלום", fsi("שלום")},
        {"range, English", false, "0.6–1.2", "0.6–1.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(isolateValue(c.value, c.rightToLeft), c.expected);
    }
}

TEST(Bidi, FirstStrongDirectionSkipsIsolatedText) {
    EXPECT_EQ(firstStrongDirection("+92 300"), TextDirection::Neutral);
    EXPECT_EQ(firstStrongDirection("12 شارع"), TextDirection::RightToLeft);
    EXPECT_EQ(firstStrongDirection("(LAB) شارع"), TextDirection::LeftToRight);
    EXPECT_EQ(firstStrongDirection(iso("LAB-0004") + " شارع"), TextDirection::RightToLeft);
    EXPECT_EQ(firstStrongDirection("\xFF\xFE abc"), TextDirection::LeftToRight);  // bad UTF-8
}

TEST(Bidi, WrittenParagraphsIsolateRunsOfTheOtherDirection) {
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    } cases[] = {
        // The English sentence at the end of an Arabic footer keeps its full stop after "you".
        {"Arabic footer ending in English", "شكرا لزيارتكم. Thank you.",
         "شكرا لزيارتكم. " + iso("Thank you.")},
        {"phone in an Arabic address", "هاتف: +92 300 5550120", "هاتف: " + iso("+92 300 5550120")},
        {"number in the middle", "الطلب LAB-0004 جاهز", "الطلب " + iso("LAB-0004") + " جاهز"},
        {"bracketed number", "رقم (MR-0001) جاهز", "رقم " + iso("(MR-0001)") + " جاهز"},
        {"Arabic inside English", "Thank you, شكرا لكم! See you.",
         "Thank you, " + fsi("شكرا لكم!") + " See you."},
        {"range in an Arabic sentence", "المعدل 0.6–1.2 طبيعي",
         "المعدل " + iso("0.6–1.2") + " طبيعي"},
        {"English only", "Thank you for choosing us.", "Thank you for choosing us."},
        {"digits in English", "Call +92 300 5550120.", "Call +92 300 5550120."},
        {"Arabic only", "شكرا لزيارتكم.", "شكرا لزيارتكم."},
        {"each line its own paragraph", "شكرا. Thanks.\nThanks, شكرا.",
         "شكرا. " + iso("Thanks.") + "\nThanks, " + fsi("شكرا.")},
        {"already isolated is kept", "شكرا " + iso("Thank you."), "شكرا " + iso("Thank you.")},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isolateForeignRuns(c.text), c.expected);
    }
}

// Sentences with placeholders: each value keeps its order in Arabic and Urdu; English and
// German sentences are filled as before.
TEST(Bidi, TranslateIsolatesPlaceholderValuesInRightToLeftLanguages) {
    testing::TempDir assets;
    std::filesystem::create_directories(assets.path() + "/l10n");
    assets.write("l10n/ar.json", R"({"Saved {name}.": "تم حفظ {name}."})");
    assets.write("l10n/ur.json", R"({"Saved {name}.": "{name} محفوظ ہو گیا۔"})");
    assets.write("l10n/de.json", R"({"Saved {name}.": "{name} gespeichert."})");
    Localization l10n;
    l10n.useAssets(assets.path(),
                   std::shared_ptr<FileSystem>(&testing::realFiles(), [](FileSystem*) {}));
    struct Case {
        const char* language;
        std::string value;
        std::string expected;
    } cases[] = {
        {"ar", "LAB-0004", "تم حفظ " + iso("LAB-0004") + "."},
        {"ar", "+92 300 5550120", "تم حفظ " + iso("+92 300 5550120") + "."},
        {"ar", "أحمد", "تم حفظ أحمد."},
        {"ar", "0.6–1.2", "تم حفظ " + iso("0.6–1.2") + "."},
        {"ar", "Dr أحمد", "تم حفظ " + fsi("Dr أحمد") + "."},
        {"ur", "MR-0001", iso("MR-0001") + " محفوظ ہو گیا۔"},
        {"de", "LAB-0004", "LAB-0004 gespeichert."},
        {"en", "LAB-0004", "Saved LAB-0004."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language + std::string(" ") + c.value);
        l10n.setLanguage(c.language);
        EXPECT_EQ(l10n.translate("Saved {name}.", {{"name", c.value}}), c.expected);
    }
    // A sentence without a translation is filled the same way.
    l10n.setLanguage("ar");
    EXPECT_EQ(l10n.translate("Deleted {name}.", {{"name", "LAB-0004"}}),
              "Deleted " + iso("LAB-0004") + ".");
}

}  // namespace
}  // namespace medora
