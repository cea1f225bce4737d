#include "base/text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace medora {

std::string_view detail::trimSpaces(std::string_view s) {
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    for (bool changed = true; changed;) {
        changed = false;
        for (std::string_view ws : {"\xC2\xA0", "\xE2\x80\xAF", "\xE3\x80\x80", "\xEF\xBB\xBF"}) {
            if (s.size() >= ws.size() && s.substr(0, ws.size()) == ws) {
                s.remove_prefix(ws.size());
                changed = true;
            }
            if (s.size() >= ws.size() && s.substr(s.size() - ws.size()) == ws) {
                s.remove_suffix(ws.size());
                changed = true;
            }
        }
        while (!s.empty() && isSpace(s.front())) s.remove_prefix(1), changed = true;
        while (!s.empty() && isSpace(s.back())) s.remove_suffix(1), changed = true;
    }
    return s;
}

std::string trim(std::string_view s) {
    return std::string(trimView(s));
}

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
    if (intDigits + fracDigits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expStart = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == expStart) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    std::string_view body = s;
    if (body.front() == '+') body.remove_prefix(1);
    double out = 0;
    auto res = std::from_chars(body.data(), body.data() + body.size(), out);
    if (res.ec == std::errc::result_out_of_range || res.ptr != body.data() + body.size()) {
        // Overflow reads as infinity, underflow as zero, as strtod does.
        out = std::strtod(std::string(body).c_str(), nullptr);
    } else if (res.ec != std::errc()) {
        return std::nullopt;
    }
    return out;
}

}  // namespace medora
