#include "l10n/translate.h"

#include "l10n/localization.h"
#include "l10n/text_case.h"

namespace medora {

std::string fillPlaceholders(std::string text, const Placeholders& values) {
    if (values.empty()) return text;
    // One pass over the text: a value that itself holds "{name}" (a record title typed by a
    // user) is inserted as it is, never filled again.
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        size_t open = text.find('{', pos);
        if (open == std::string::npos) break;
        size_t close = text.find('}', open + 1);
        if (close == std::string::npos) break;
        std::string_view name(text.data() + open + 1, close - open - 1);
        const std::string* value = nullptr;
        for (const auto& [n, v] : values)
            if (n == name) {
                value = &v;
                break;
            }
        out.append(text, pos, open - pos);
        if (value) {
            out += *value;
            pos = close + 1;
        } else {
            out += '{';
            pos = open + 1;
        }
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::string translate(std::string_view text, const Placeholders& values) {
    return localization().translate(text, values);
}

std::string translateLowered(std::string_view label) {
    const Localization& l10n = localization();
    return lowerCaseLabel(l10n.translate(label), l10n.currentLanguage());
}

}  // namespace medora
