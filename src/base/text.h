#pragma once
// Small text helpers shared by every layer: trimming, ASCII case, strict decimal reading.

#include <optional>
#include <string>
#include <string_view>

namespace medora {

// Strict decimal floating-point reading of the whole text (optional sign, digits with optional
// point and fraction, optional exponent; surrounding white space allowed).
std::optional<double> parseDecimal(std::string_view text);

namespace detail {
// The bytes a text may start or end with when it has something to trim: ASCII white space, and
// the lead and last bytes of the other white space characters of Unicode and U+FEFF.
struct TrimBytes {
    bool front[256] = {};
    bool back[256] = {};
    constexpr TrimBytes() {
        for (unsigned char c : {' ', '\t', '\n', '\r', '\f', '\v'}) front[c] = back[c] = true;
        for (unsigned char c : {0xC2, 0xE1, 0xE2, 0xE3, 0xEF}) front[c] = true;
        for (unsigned char c = 0x80; c <= 0x8A; ++c) back[c] = true;
        for (unsigned char c : {0x9F, 0xA0, 0xA8, 0xA9, 0xAF, 0xBF}) back[c] = true;
    }
};
inline constexpr TrimBytes kTrimBytes;
std::string_view trimSpaces(std::string_view s);
}  // namespace detail

// Without white space at either end: ASCII's, and every other white space character of
// Unicode (no-break, the typographic spaces from en quad to hair space, narrow no-break,
// ideographic, line and paragraph separators, next line) and the byte-order mark people
// paste. The one trim rule of typed text, whichever face it was typed in. Inline for the
// usual text with nothing to trim.
inline std::string_view trimView(std::string_view s) {
    if (s.empty() || (!detail::kTrimBytes.front[static_cast<unsigned char>(s.front())] &&
                      !detail::kTrimBytes.back[static_cast<unsigned char>(s.back())]))
        return s;
    return detail::trimSpaces(s);
}
std::string trim(std::string_view s);
std::string toLowerAscii(std::string_view s);

}  // namespace medora
