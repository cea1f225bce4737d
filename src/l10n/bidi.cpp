#include "l10n/bidi.h"

#include <vector>

#include "l10n/localization.h"

namespace medora {

namespace {

// What a character does for the order of a line, in the few classes these rules need.
enum class Kind {
    LeftToRight,  // a letter of a left-to-right script, or LRM
    RightToLeft,  // a letter of Hebrew, Arabic and their neighbours, or RLM
    Digit,        // European, Arabic-Indic and full-width digits
    Space,
    Isolate,  // LRI, RLI, FSI
    PopIsolate,
    Other  // punctuation, symbols, marks, embedding controls
};

Kind kindOf(char32_t c) {
    if (c < 0x80) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return Kind::LeftToRight;
        if (c >= '0' && c <= '9') return Kind::Digit;
        if (c == ' ' || c == '\t') return Kind::Space;
        return Kind::Other;
    }
    if (c == 0x200E) return Kind::LeftToRight;
    if (c == 0x200F) return Kind::RightToLeft;
    if (c >= 0x2066 && c <= 0x2068) return Kind::Isolate;
    if (c == 0x2069) return Kind::PopIsolate;
    if (c == 0xA0 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000)
        return Kind::Space;
    if ((c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9) ||
        (c >= 0xFF10 && c <= 0xFF19))
        return Kind::Digit;
    // Arabic separators and punctuation that have no direction of their own.
    if (c == 0x060C || c == 0x066B || c == 0x066C || c == 0x06D4) return Kind::Other;
    if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
        (c >= 0xFE70 && c <= 0xFEFE) || (c >= 0x10800 && c <= 0x10FFF) ||
        (c >= 0x1E800 && c <= 0x1EFFF))
        return Kind::RightToLeft;
    if (c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xC0 && c <= 0x2FF && c != 0xD7 && c != 0xF7))
        return Kind::LeftToRight;
    if (c >= 0x0370 && c <= 0x058F) return Kind::LeftToRight;  // Greek, Cyrillic, Armenian
    if (c >= 0x0900 && c <= 0x1FFF) return Kind::LeftToRight;  // Indic to Greek Extended
    if ((c >= 0x2C00 && c <= 0x2DFF) || (c >= 0x3040 && c <= 0x9FFF) ||
        (c >= 0xA000 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFAFF) ||
        (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A) ||
        (c >= 0xFF66 && c <= 0xFFDC))
        return Kind::LeftToRight;
    if (c >= 0x10000 && !(c >= 0x1F000 && c <= 0x1FAFF)) return Kind::LeftToRight;
    return Kind::Other;
}

struct Char {
    size_t start;
    size_t length;
    Kind kind;
};

// The text's characters; a byte that does not start valid UTF-8 counts as one neutral character.
std::vector<Char> charsOf(std::string_view text) {
    std::vector<Char> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80    ? 1
                        : lead >= 0xF0 ? 4
                        : lead >= 0xE0 ? 3
                        : lead >= 0xC0 ? 2
                                       : 0;
        char32_t c = 0;
        bool valid = length != 0 && i + length <= text.size();
        if (valid) {
            c = length == 1 ? lead : char32_t(lead & (0x7F >> length));
            for (size_t k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                if ((next & 0xC0) != 0x80) valid = false;
                c = (c << 6) | (next & 0x3F);
            }
        }
        if (!valid) {
            out.push_back({i, 1, Kind::Other});
            ++i;
            continue;
        }
        out.push_back({i, length, kindOf(c)});
        i += length;
    }
    return out;
}

// Whether the whole value is one isolate already: it opens with one and the PDI that closes it
// is its last character.
bool isIsolated(std::string_view value) {
    const std::vector<Char> chars = charsOf(value);
    if (chars.size() < 2 || chars.front().kind != Kind::Isolate) return false;
    int depth = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (chars[i].kind == Kind::Isolate) ++depth;
        if (chars[i].kind == Kind::PopIsolate && --depth == 0) return i + 1 == chars.size();
    }
    return false;
}

// Whether a right-to-left letter stands in the value outside any isolate it holds.
bool holdsRightToLeft(const std::vector<Char>& chars, size_t from, size_t to) {
    int depth = 0;
    for (size_t i = from; i < to; ++i) {
        if (chars[i].kind == Kind::Isolate) ++depth;
        if (chars[i].kind == Kind::PopIsolate && depth > 0) --depth;
        if (depth == 0 && chars[i].kind == Kind::RightToLeft) return true;
    }
    return false;
}

// The mark that opens an isolate around these characters. Qt 6.4 sets a first-strong isolate
// that holds no letter (a range "0.6–1.2", an amount) in the direction of the text after it,
// so a value without right-to-left letters is set left to right outright.
std::string_view openerFor(const std::vector<Char>& chars, size_t from, size_t to) {
    return holdsRightToLeft(chars, from, to) ? kFirstStrongIsolate : kLeftToRightIsolate;
}

bool holdsIsolates(const std::vector<Char>& chars) {
    for (const Char& c : chars)
        if (c.kind == Kind::Isolate || c.kind == Kind::PopIsolate) return true;
    return false;
}

std::string isolateParagraph(std::string_view text) {
    const std::vector<Char> chars = charsOf(text);
    // Text that already says where its isolates are is left as its writer set it.
    if (holdsIsolates(chars)) return std::string(text);
    const bool rightToLeft = firstStrongDirection(text) == TextDirection::RightToLeft;
    const Kind own = rightToLeft ? Kind::RightToLeft : Kind::LeftToRight;
    const Kind foreign = rightToLeft ? Kind::LeftToRight : Kind::RightToLeft;
    // In right-to-left text a number reads left to right too: groups of digits separated by
    // blanks ("300 5550120") would otherwise swap places.
    const auto starts = [&](Kind k) { return k == foreign || (rightToLeft && k == Kind::Digit); };
    const auto carries = [&](Kind k) { return k == foreign || k == Kind::Digit; };

    std::string out;
    out.reserve(text.size() + 16);
    size_t copied = 0;  // bytes of `text` already in `out`
    size_t i = 0;
    while (i < chars.size()) {
        if (!starts(chars[i].kind)) {
            ++i;
            continue;
        }
        // Signs written against the run's first character ("+92", "(MR-0001") belong to it.
        size_t first = i;
        while (first > 0 && chars[first - 1].kind == Kind::Other &&
               chars[first - 1].start >= copied)
            --first;
        // The run reaches its last foreign letter or digit before a letter of the paragraph's
        // own direction, then takes the punctuation written against it ("you." "12),").
        size_t last = i;
        size_t j = i + 1;
        for (; j < chars.size() && chars[j].kind != own; ++j)
            if (carries(chars[j].kind)) last = j;
        size_t end = last + 1;
        while (end < chars.size() && chars[end].kind == Kind::Other) ++end;
        const size_t from = chars[first].start;
        const size_t to = end < chars.size() ? chars[end].start : text.size();
        out.append(text, copied, from - copied);
        out += openerFor(chars, first, end);
        out.append(text, from, to - from);
        out += kPopDirectionalIsolate;
        copied = to;
        i = end;
    }
    out.append(text, copied, std::string_view::npos);
    return out;
}

}  // namespace

TextDirection firstStrongDirection(std::string_view text) {
    int depth = 0;
    for (const Char& c : charsOf(text)) {
        if (c.kind == Kind::Isolate) {
            ++depth;
        } else if (c.kind == Kind::PopIsolate) {
            if (depth > 0) --depth;
        } else if (depth == 0) {
            if (c.kind == Kind::LeftToRight) return TextDirection::LeftToRight;
            if (c.kind == Kind::RightToLeft) return TextDirection::RightToLeft;
        }
    }
    return TextDirection::Neutral;
}

bool interfaceIsRightToLeft() {
    return localization().currentLanguageRow().rightToLeft;
}

std::string isolateValue(std::string_view value, bool rightToLeft) {
    if (value.empty() || isIsolated(value)) return std::string(value);
    const std::vector<Char> chars = charsOf(value);
    bool reorders = false;
    for (const Char& c : chars) {
        reorders = rightToLeft ? c.kind == Kind::LeftToRight || c.kind == Kind::Digit
                               : c.kind == Kind::RightToLeft;
        if (reorders) break;
    }
    if (!reorders) return std::string(value);
    std::string out;
    out.reserve(value.size() + 6);
    out += openerFor(chars, 0, chars.size());
    out += value;
    out += kPopDirectionalIsolate;
    return out;
}

std::string isolateValue(std::string_view value) {
    return isolateValue(value, interfaceIsRightToLeft());
}

std::string isolateForeignRuns(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    size_t start = 0;
    while (start <= text.size()) {
        const size_t stop = text.find_first_of("\r\n", start);
        const size_t end = stop == std::string_view::npos ? text.size() : stop;
        out += isolateParagraph(text.substr(start, end - start));
        if (stop == std::string_view::npos) break;
        out += text[stop];
        start = stop + 1;
    }
    return out;
}

std::string withoutIsolates(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // U+2066..U+2069 are E2 81 A6..A9 in UTF-8.
        if (text[i] == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x81' &&
            static_cast<unsigned char>(text[i + 2]) >= 0xA6 &&
            static_cast<unsigned char>(text[i + 2]) <= 0xA9) {
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

}  // namespace medora
