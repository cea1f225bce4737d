#pragma once
// The seventeen interface languages, in menu order, each by its own name. English comes first
// and stands in for any code that is not in the table.

#include <span>
#include <string_view>

namespace medora {

struct Language {
    std::string_view code;        // "en", "ar", ...
    std::string_view nativeName;  // "English", "العربية", ...
    bool rightToLeft = false;
};

std::span<const Language> languages();

// The row with that code, or nothing.
const Language* findLanguage(std::string_view code);
// The row with that code, else English.
const Language& languageOrEnglish(std::string_view code);

}  // namespace medora
