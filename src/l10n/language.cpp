/*
 * Holds the fixed table of interface languages and answers lookups by scanning it in order.
 * Because the table is static and constant, the span, pointer and reference handed out stay valid
 * for the whole run.
 */
#include "l10n/language.h"

#include <array>

namespace medora {

namespace {

// Native names are spelled with escapes where the script's code points matter exactly.
constexpr std::array<Language, 17> kLanguages{{
    {"en", "English", false},
    {"ar", "\u0627\u0644\u0639\u0631\u0628\u064A\u0629", true},
    {"bn", "\u09AC\u09BE\u0982\u09B2\u09BE", false},
    {"de", "Deutsch", false},
    {"es", "Espa\u00F1ol", false},
    {"fr", "Fran\u00E7ais", false},
    {"hi", "\u0939\u093F\u0928\u094D\u0926\u0940", false},
    {"id", "Bahasa Indonesia", false},
    {"ja", "\u65E5\u672C\u8A9E", false},
    {"ko", "\uD55C\uAD6D\uC5B4", false},
    {"pt", "Portugu\u00EAs", false},
    {"ru", "\u0420\u0443\u0441\u0441\u043A\u0438\u0439", false},
    {"sw", "Kiswahili", false},
    {"tr", "T\u00FCrk\u00E7e", false},
    {"ur", "\u0627\u0631\u062F\u0648", true},
    {"vi", "Ti\u1EBFng Vi\u1EC7t", false},
    {"zh", "\u4E2D\u6587", false},
}};

}  // namespace

std::span<const Language> languages() {
    return kLanguages;
}

// Codes are compared exactly, so "AR" or "ar-EG" finds nothing; a locale name has to be reduced to
// its lower-case language code first.
const Language* findLanguage(std::string_view code) {
    for (const Language& language : kLanguages)
        if (language.code == code) return &language;
    return nullptr;
}

// The fallback is whichever row stands first, so English must keep the front place if the table is
// reordered.
const Language& languageOrEnglish(std::string_view code) {
    const Language* found = findLanguage(code);
    return found ? *found : kLanguages.front();
}

}  // namespace medora
