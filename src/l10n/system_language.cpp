/*
 * Turns the system's locale names into a code from the language table. Each name is cut to its
 * language subtag, lower-cased and mapped through the alias list, then looked up; the first hit
 * wins.
 */
#include "l10n/system_language.h"

#include <array>
#include <exception>
#include <utility>

#include "base/value.h"
#include "l10n/language.h"
#include "platform/system_locales.h"

namespace medora {

namespace {

// Deprecated subtags of the language subtag registry with their preferred values, and the
// three-letter and macrolanguage aliases that systems report for the languages we offer.
constexpr std::array<std::pair<std::string_view, std::string_view>, 45> kAliases{{
    {"in", "id"},  {"iw", "he"},  {"ji", "yi"},  {"jw", "jv"},  {"mo", "ro"},  {"sh", "sr"},
    {"no", "nb"},  {"tl", "fil"}, {"cmn", "zh"}, {"yue", "zh"}, {"arb", "ar"}, {"swh", "sw"},
    {"zsm", "ms"}, {"pes", "fa"}, {"ara", "ar"}, {"ben", "bn"}, {"deu", "de"}, {"ger", "de"},
    {"spa", "es"}, {"fra", "fr"}, {"fre", "fr"}, {"hin", "hi"}, {"ind", "id"}, {"jpn", "ja"},
    {"kor", "ko"}, {"por", "pt"}, {"rus", "ru"}, {"swa", "sw"}, {"tur", "tr"}, {"urd", "ur"},
    {"vie", "vi"}, {"zho", "zh"}, {"chi", "zh"}, {"eng", "en"}, {"heb", "he"}, {"ron", "ro"},
    {"rum", "ro"}, {"msa", "ms"}, {"may", "ms"}, {"nld", "nl"}, {"dut", "nl"}, {"ita", "it"},
    {"pol", "pl"}, {"fas", "fa"}, {"per", "fa"},
}};

}  // namespace

// One pass is enough because no replacement in the list is itself an alias. A new entry must map
// straight to the final code to keep this true.
std::string currentLanguageSubtag(std::string_view subtag) {
    std::string lower = toLowerAscii(subtag);
    for (const auto& [from, to] : kAliases)
        if (lower == from) return std::string(to);
    return lower;
}

std::string languageOfLocale(std::string_view locale) {
    locale = trimView(locale);
    // Without a separator `end` is npos and the whole name is taken. "pt_BR" gives "pt", while
    // "C.UTF-8" gives "c", which matches no language and is passed over.
    size_t end = locale.find_first_of("_-.@");
    return currentLanguageSubtag(locale.substr(0, end));
}

std::string systemLanguage(const SystemLocales& locales) {
    try {
        // The order of the list is the user's preference: with "nl_NL" before "fr_FR", Dutch has
        // no row, so French is chosen.
        for (const std::string& locale : locales.preferredLocales()) {
            std::string code = languageOfLocale(locale);
            if (const Language* language = findLanguage(code)) return std::string(language->code);
        }
    } catch (const std::exception&) {
        // An unreadable list counts as no preference.
    }
    return "en";
}

}  // namespace medora
