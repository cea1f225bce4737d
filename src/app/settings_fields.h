#pragma once
// The settings a person edits on the settings screen and with `medora-cli settings set`: the
// four business details, the currency symbol and the decimals switch. The rules live here so
// the window and the command line store exactly the same thing.
//
//   ValueMap working = app.store().settings();
//   putSettingsText(working, *findSettingsField("business"), "  City Lab ");  // "City Lab"
//   putTwoDecimals(working, true);                                            // "decimals": 2
//   app.saveSettings(std::move(working));

#include <string>
#include <string_view>
#include <vector>

#include "base/value_map.h"
#include "l10n/translate.h"
#include "model/definition.h"

namespace medora {

struct SettingsField {
    const char* key;    // the settings key: "business"
    const char* label;  // English, translated where shown
    const char* hint;   // English, or empty
};

inline constexpr const char* kDecimalsKey = "decimals";
inline constexpr const char* kOneLineOnly = translatable("\"{field}\" must be one line of text.");
inline constexpr const char* kDecimalsZeroOrTwo = translatable("Decimals must be 0 or 2.");

// Business name, address, phone, currency symbol, the note at the bottom of documents.
const std::vector<SettingsField>& settingsFields();
const SettingsField* findSettingsField(std::string_view key);

// What the field's box starts with: the stored setting's text form, empty when absent; an
// absent currency shows the symbol money is shown with (the definition's default).
std::string settingsFieldText(const ValueMap& settings, const SettingsField& field,
                              const MoneyFormat& money);
// Stores `text` trimmed (an empty box stores the empty text). Throws UserError, changing
// nothing, for a line break or another control character: every one of these prints as one
// line of a document's header or footer.
void putSettingsText(ValueMap& settings, const SettingsField& field, std::string_view text);

bool showsTwoDecimals(const ValueMap& settings);
void putTwoDecimals(ValueMap& settings, bool two);

// One KEY=VALUE of the command line: a field's key, or "decimals" with 0 or 2. Throws
// UserError for a value the screen could not store either; an unknown key is the caller's.
void putSettingsAssignment(ValueMap& settings, std::string_view key, std::string_view value);

}  // namespace medora
