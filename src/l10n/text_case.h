#pragma once
// Lower-casing of interface texts in any of our languages. A "{what}" in a sentence is a table
// label, translated and then lower-cased ("New {what}" → "Nueva orden"), so ASCII-only
// lower-casing is not enough: Cyrillic, Greek, accented Latin and Vietnamese letters need it too.

#include <string>
#include <string_view>

namespace medora {

// Simple (one-to-one) lower-case mapping of Latin (Basic, Latin-1, Extended-A/B, Extended
// Additional), Greek, Cyrillic, Armenian and full-width Latin letters; every other character,
// and any byte that is not valid UTF-8, is kept as it is. Independent of the C locale, so "I"
// is always "i" and "İ" becomes "i" (not "i" with a combining dot).
std::string lowerCaseText(std::string_view text);

// Lower-cases a label for use inside a sentence of the given language: Turkish and Azerbaijani
// map "I" to dotless "ı"; German keeps its capitalised nouns unchanged.
std::string lowerCaseLabel(std::string_view text, std::string_view language);

}  // namespace medora
