/*
 * Reads and writes the editable settings in a ValueMap the caller owns. One static table describes
 * the text fields, and lookup, display and storing all work from it, while decimals are handled
 * apart as a number.
 */
#include "app/settings_fields.h"

#include "base/errors.h"
#include "base/text.h"

namespace medora {

const std::vector<SettingsField>& settingsFields() {
    static const std::vector<SettingsField> fields = {
        {"business", translatable("Business name"), ""},
        {"address", translatable("Address"), ""},
        {"phone", translatable("Phone"), ""},
        {"currency", translatable("Currency symbol"), translatable("Rs, $, AED, ₹, €")},
        {"footer", translatable("Note at the bottom of documents"),
         translatable("Thank you for your business.")},
    };
    return fields;
}

const SettingsField* findSettingsField(std::string_view key) {
    for (const SettingsField& field : settingsFields())
        if (key == field.key) return &field;
    return nullptr;
}

std::string settingsFieldText(const ValueMap& settings, const SettingsField& field,
                              const MoneyFormat& money) {
    const Value* value = settings.find(field.key);
    // A null setting counts as absent, but a stored empty text does not: a currency saved as blank
    // stays blank instead of showing the default symbol.
    if (value && !value->isNull()) return value->toText();
    return std::string_view(field.key) == "currency" ? money.symbol : std::string();
}

void putSettingsText(ValueMap& settings, const SettingsField& field, std::string_view text) {
    std::string trimmed = trim(text);
    // The bytes are read as unsigned because, where char is signed, those of "₹" would be
    // negative, fall below 0x20 and be refused as control characters.
    for (unsigned char c : trimmed)
        if (c < 0x20 || c == 0x7F)
            throw UserError(translate(kOneLineOnly, {{"field", translate(field.label)}}));
    settings.set(field.key, Value(std::move(trimmed)));
}

bool showsTwoDecimals(const ValueMap& settings) {
    const Value& decimals = settings.get(kDecimalsKey);
    return decimals.isNumber() && decimals.asNumber() == 2;
}

void putTwoDecimals(ValueMap& settings, bool two) {
    settings.set(kDecimalsKey, Value(int64_t(two ? 2 : 0)));
}

void putSettingsAssignment(ValueMap& settings, std::string_view key, std::string_view value) {
    if (key == kDecimalsKey) {
        // Compared as text after trimming, so " 2 " is accepted while "2.0" and "02" are refused.
        const std::string_view digits = trimView(value);
        if (digits != "0" && digits != "2") throw UserError(translate(kDecimalsZeroOrTwo));
        putTwoDecimals(settings, digits == "2");
        return;
    }
    // An unknown key changes nothing and raises no error, so a caller that wants to report it must
    // check findSettingsField itself.
    if (const SettingsField* field = findSettingsField(key))
        putSettingsText(settings, *field, value);
}

}  // namespace medora
