/*
 * Trims, lowercases and reads numbers from UTF-8 text. Trimming removes one white space character
 * at a time from each end, with a one-byte test for ASCII and a two- or three-byte match for the
 * rest. parseDecimal trims first, checks the whole grammar by hand, and only then converts.
 */
#include "base/text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace medora {

namespace {

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Whether the UTF-8 character `c` (two or three bytes) is white space or the byte-order mark.
bool isWideSpace(std::string_view c) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(c[i]); };
    if (c.size() == 2) return b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0);
    if (b(0) == 0xE1) return b(1) == 0x9A && b(2) == 0x80;  // U+1680
    // A last byte up to 0x8A covers U+2000 to U+200A; the others are U+2028, U+2029 and U+202F.
    if (b(0) == 0xE2 && b(1) == 0x80)                       // U+2000..
        return b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF;
    if (b(0) == 0xE2) return b(1) == 0x81 && b(2) == 0x9F;  // U+205F
    if (b(0) == 0xE3) return b(1) == 0x80 && b(2) == 0x80;  // U+3000
    return b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF;    // U+FEFF
}

// The length of the white space character s starts (or ends) with, or 0.
size_t spaceAtFront(std::string_view s) {
    if (s.empty()) return 0;
    if (isAsciiSpace(s.front())) return 1;
    for (size_t n : {size_t(2), size_t(3)})
        if (s.size() >= n && isWideSpace(s.substr(0, n))) return n;
    return 0;
}

// Trying two bytes before three cannot cut a character in well-formed text: the two-byte match
// needs the lead byte 0xC2, which never occurs inside a longer character.
size_t spaceAtBack(std::string_view s) {
    if (s.empty()) return 0;
    if (isAsciiSpace(s.back())) return 1;
    for (size_t n : {size_t(2), size_t(3)})
        if (s.size() >= n && isWideSpace(s.substr(s.size() - n))) return n;
    return 0;
}

}  // namespace

// The result is a view into the caller's memory, and a text of nothing but white space comes back
// empty.
std::string_view detail::trimSpaces(std::string_view s) {
    while (size_t n = spaceAtFront(s)) s.remove_prefix(n);
    while (size_t n = spaceAtBack(s)) s.remove_suffix(n);
    return s;
}

std::string trim(std::string_view s) {
    return std::string(trimView(s));
}

// Bytes outside A to Z pass through, so multi-byte UTF-8 characters stay intact and the length
// does not change.
std::string toLowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<double> parseDecimal(std::string_view text) {
    std::string_view s = trimView(text);
    if (s.empty()) return std::nullopt;
    // Validate the grammar ourselves: from_chars would also take "inf", "nan" and hex.
    size_t i = 0;
    if (s[i] == '+' || s[i] == '-') ++i;
    size_t intStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    size_t intDigits = i - intStart;
    size_t fracDigits = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        size_t fracStart = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        fracDigits = i - fracStart;
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, while "-" and "." fail.
    if (intDigits + fracDigits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expStart = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
        if (i == expStart) return std::nullopt;
    }
    // Anything left over, as in "12px", refuses the whole text.
    if (i != s.size()) return std::nullopt;
    std::string_view body = s;
    // from_chars accepts a leading minus but not a plus.
    if (body.front() == '+') body.remove_prefix(1);
    double out = 0;
    auto res = std::from_chars(body.data(), body.data() + body.size(), out);
    // from_chars does not store a value when the number is out of range, so strtod supplies it,
    // from a copy because a view need not end in a zero byte.
    if (res.ec == std::errc::result_out_of_range || res.ptr != body.data() + body.size()) {
        // Overflow reads as infinity, underflow as zero, as strtod does.
        out = std::strtod(std::string(body).c_str(), nullptr);
    } else if (res.ec != std::errc()) {
        return std::nullopt;
    }
    return out;
}

}  // namespace medora
