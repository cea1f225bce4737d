/*
 * Stateless calculations on values the caller has already read; the argument list is converted one
 * string at a time by the UTF-16 decoder.
 */
#include "host/windows/host_logic.h"

#include "base/utf8.h"

namespace medora::windows {

double scaleForDpi(unsigned dpi) {
    return dpi / 96.0;
}

PixelRect physicalRect(const PixelRect& logical, unsigned dpi) {
    const double scale = scaleForDpi(dpi);
    auto scaled = [scale](int v) { return static_cast<int>(v * scale); };
    return {scaled(logical.x), scaled(logical.y), scaled(logical.width), scaled(logical.height)};
}

std::optional<bool> darkTitleBar(std::optional<uint32_t> appsUseLightTheme) {
    if (!appsUseLightTheme) return std::nullopt;
    // Any value other than 0 counts as light.
    return *appsUseLightTheme == 0;
}

std::optional<std::string> utf8FromUtf16(std::u16string_view text) {
    // The cut comes before decoding, so if it splits a surrogate pair the whole text yields
    // nothing.
    if (text.size() > kMaxArgumentUnits) text = text.substr(0, kMaxArgumentUnits);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return std::nullopt;
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // increment also steps over the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::nullopt;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::vector<std::string> startArguments(const std::vector<std::u16string>& commandLine) {
    std::vector<std::string> out;
    // A failed conversion still fills its place, so later arguments keep their positions.
    for (size_t i = 1; i < commandLine.size(); ++i)
        out.push_back(utf8FromUtf16(commandLine[i]).value_or(std::string()));
    return out;
}

}  // namespace medora::windows
