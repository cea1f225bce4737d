#pragma once
// The one lookup every interface text passes through: the key is the English text itself, and
// the result is in the current interface language (see Localization). Placeholders in braces
// are filled from the given values:
//
//   translate("Imported {n} {what}.", {{"n", "12"}, {"what", translateLowered("Patients")}});

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace medora {

// Placeholder name (without braces) → value, filled in this order.
using Placeholders = std::vector<std::pair<std::string, std::string>>;

std::string translate(std::string_view text, const Placeholders& values = {});

// A table label as the {what} of a sentence: translated, then lower-cased by the rules of the
// current language ("Order" → "order", "Заказ" → "заказ").
std::string translateLowered(std::string_view label);

// Marks an English text that is kept now and translated where it is shown (a constant, a
// message handed to a listener), so the check of the translation files finds it.
constexpr const char* translatable(const char* text) {
    return text;
}

// Replaces every "{name}" with its value in one pass; no lookup.
std::string fillPlaceholders(std::string text, const Placeholders& values);

}  // namespace medora
