#include "l10n/translate.h"

namespace medora {

std::string fillPlaceholders(std::string text, const Placeholders& values) {
    for (const auto& [name, value] : values) {
        const std::string token = "{" + name + "}";
        for (size_t pos = text.find(token); pos != std::string::npos;
             pos = text.find(token, pos + value.size()))
            text.replace(pos, token.size(), value);
    }
    return text;
}

std::string translate(std::string_view text, const Placeholders& values) {
    return fillPlaceholders(std::string(text), values);
}

}  // namespace medora
