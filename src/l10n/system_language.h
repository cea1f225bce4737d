#pragma once
// The language chosen on first start: the first of the operating system's preferred locales
// whose language is one of ours, else English.

#include <string>
#include <string_view>

namespace medora {

class SystemLocales;

// The language subtag of a locale name, lower-cased and in its current form:
// "de_CH.UTF-8" → "de", "in_ID" → "id", "zh-Hans-CN" → "zh", "iw" → "he".
std::string languageOfLocale(std::string_view locale);

// A language subtag replaced by its current form when it is a deprecated or alias code
// ("in" → "id", "iw" → "he", "ji" → "yi", "jw" → "jv", "mo" → "ro", "deu" → "de", ...).
std::string currentLanguageSubtag(std::string_view subtag);

// The code of our language table that the system prefers, or "en".
std::string systemLanguage(const SystemLocales& locales);

}  // namespace medora
