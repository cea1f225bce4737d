/*
 * Lower-cases UTF-8 text one code point at a time, without the C locale. mapCodePoints decodes
 * each character, passes it through a mapping and encodes the result, while lowerCodePoint picks
 * the rule by Unicode block. The block rules are mostly fixed offsets or neighbouring pairs, with
 * small tables for the exceptions. lowerCaseLabel swaps or skips the mapping where a language
 * needs it.
 */
#include "l10n/text_case.h"

#include <cstdint>
#include <utility>

#include "base/utf8.h"

namespace medora {

namespace {

// Decodes one well-formed UTF-8 sequence at text[i]; length 0 means a stray byte.
char32_t decode(std::string_view text, size_t i, size_t& length) {
    // Plain char may be signed, which would make bytes from 0x80 up negative and break the
    // comparisons below.
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    length = 0;
    if (b0 < 0x80) {
        length = 1;
        return b0;
    }
    // The lead byte gives the sequence length. 0xC0 and 0xC1 could only begin overlong forms, 0xF5
    // and above would pass 0x10FFFF, and 0x80 to 0xBF are continuation bytes, so all of these
    // yield 0.
    size_t n = b0 >= 0xF5 ? 0 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    // Keeps the payload bits of the lead byte. For 0xC3 0x89, n is 2 and the mask 0x1F, leaving 3;
    // the loop then makes 3 * 64 + 9 = 0xC9, "É".
    char32_t cp = b0 & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms and surrogates are not well-formed.
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    length = n;
    return cp;
}

bool in(char32_t c, char32_t first, char32_t last) {
    return c >= first && c <= last;
}
bool even(char32_t c) {
    return c % 2 == 0;
}

// Latin capitals whose small letter lies elsewhere (mostly in the IPA block).
constexpr std::pair<char32_t, char32_t> kLatinPairs[] = {
    {0x0181, 0x0253}, {0x0186, 0x0254}, {0x0189, 0x0256}, {0x018A, 0x0257}, {0x018E, 0x01DD},
    {0x018F, 0x0259}, {0x0190, 0x025B}, {0x0193, 0x0260}, {0x0194, 0x0263}, {0x0196, 0x0269},
    {0x0197, 0x0268}, {0x019C, 0x026F}, {0x019D, 0x0272}, {0x019F, 0x0275}, {0x01A9, 0x0283},
    {0x01AE, 0x0288}, {0x01B1, 0x028A}, {0x01B2, 0x028B}, {0x01B7, 0x0292}, {0x01C4, 0x01C6},
    {0x01C5, 0x01C6}, {0x01C7, 0x01C9}, {0x01C8, 0x01C9}, {0x01CA, 0x01CC}, {0x01CB, 0x01CC},
    {0x01F1, 0x01F3}, {0x01F2, 0x01F3}, {0x01F6, 0x0195}, {0x01F7, 0x01BF}, {0x0220, 0x019E},
    {0x023A, 0x2C65}, {0x023D, 0x019A}, {0x023E, 0x2C66}, {0x0243, 0x0180}, {0x0244, 0x0289},
    {0x0245, 0x028C}, {0x1E9E, 0x00DF},
};

// Blocks where an upper-case letter and its lower-case partner alternate.
char32_t lowerLatinExtended(char32_t c) {
    if (c == 0x0130) return U'i';
    if (c == 0x0178) return 0x00FF;
    if ((in(c, 0x0100, 0x012F) || in(c, 0x0132, 0x0137) || in(c, 0x014A, 0x0177)) && even(c))
        return c + 1;
    // 0x0138 is a small letter without a capital, which shifts the pairs: from 0x0139 to 0x0148
    // the capitals are odd. The unpaired 0x0149 shifts them back to even.
    if ((in(c, 0x0139, 0x0148) || in(c, 0x0179, 0x017E)) && !even(c)) return c + 1;
    for (const auto& [upper, lower] : kLatinPairs)
        if (c == upper) return lower;
    for (char32_t upper :
         {0x0182, 0x0184, 0x0187, 0x018B, 0x0191, 0x0198, 0x01A0, 0x01A2, 0x01A4, 0x01A7, 0x01AC,
          0x01AF, 0x01B3, 0x01B5, 0x01B8, 0x01BC, 0x01F4, 0x023B, 0x0241})
        if (c == upper) return c + 1;
    // Capitals are odd here, as in 0x01CD to 0x01CE. 0x01DD, the partner of 0x018E, then shifts
    // the following pairs to even.
    if (in(c, 0x01CD, 0x01DC) && !even(c)) return c + 1;
    if ((in(c, 0x01DE, 0x01EF) || in(c, 0x01F8, 0x021F) || in(c, 0x0222, 0x0233) ||
         in(c, 0x0246, 0x024F)) &&
        even(c))
        return c + 1;
    // Latin Extended Additional, where Vietnamese lives.
    if ((in(c, 0x1E00, 0x1E95) || in(c, 0x1EA0, 0x1EFF)) && even(c)) return c + 1;
    return c;
}

constexpr std::pair<char32_t, char32_t> kGreekPairs[] = {
    {0x037F, 0x03F3}, {0x0386, 0x03AC}, {0x038C, 0x03CC},
    {0x03CF, 0x03D7}, {0x03F4, 0x03B8}, {0x03F9, 0x03F2},
};

char32_t lowerGreek(char32_t c) {
    // The gap at 0x03A2 holds no letter. Capital sigma 0x03A3 becomes 0x03C3 wherever it stands in
    // a word.
    if (in(c, 0x0391, 0x03A1) || in(c, 0x03A3, 0x03AB)) return c + 32;
    if (c == 0x0370 || c == 0x0372 || c == 0x0376 || c == 0x03F7 || c == 0x03FA) return c + 1;
    // The accented capitals have their own distances: 0x0388 + 37 is 0x03AD, and 0x038E + 63 on
    // the next line is 0x03CD.
    if (c == 0x0388 || c == 0x0389 || c == 0x038A) return c + 37;
    if (c == 0x038E || c == 0x038F) return c + 63;
    if (in(c, 0x03FD, 0x03FF)) return c - 130;
    for (const auto& [upper, lower] : kGreekPairs)
        if (c == upper) return lower;
    if (in(c, 0x03D8, 0x03EF) && even(c)) return c + 1;
    // Polytonic capitals sit eight places after their small letters.
    if (in(c, 0x1F08, 0x1F0F) || in(c, 0x1F18, 0x1F1D) || in(c, 0x1F28, 0x1F2F) ||
        in(c, 0x1F38, 0x1F3F) || in(c, 0x1F48, 0x1F4D) || in(c, 0x1F68, 0x1F6F) ||
        in(c, 0x1F88, 0x1F8F) || in(c, 0x1F98, 0x1F9F) || in(c, 0x1FA8, 0x1FAF) ||
        in(c, 0x1FB8, 0x1FB9) || in(c, 0x1FD8, 0x1FD9) || in(c, 0x1FE8, 0x1FE9) ||
        ((c == 0x1F59 || c == 0x1F5B || c == 0x1F5D || c == 0x1F5F)))
        return c - 8;
    return c;
}

char32_t lowerCyrillic(char32_t c) {
    if (in(c, 0x0400, 0x040F)) return c + 80;
    if (in(c, 0x0410, 0x042F)) return c + 32;
    // This letter's partner sits at the end of the run, so the pairs between them start on odd
    // numbers: 0x04C1 goes with 0x04C2.
    if (c == 0x04C0) return 0x04CF;
    if ((in(c, 0x0460, 0x0481) || in(c, 0x048A, 0x04BF) || in(c, 0x04D0, 0x052F)) && even(c))
        return c + 1;
    if (in(c, 0x04C1, 0x04CE) && !even(c)) return c + 1;
    return c;
}

char32_t lowerCodePoint(char32_t c) {
    if (c < 0x80) return in(c, U'A', U'Z') ? c + 32 : c;
    // 0x00D7 is the multiplication sign in the middle of the letters; adding 32 would turn it into
    // the division sign.
    if (in(c, 0x00C0, 0x00DE) && c != 0x00D7) return c + 32;
    if (in(c, 0x0100, 0x024F) || in(c, 0x1E00, 0x1EFF)) return lowerLatinExtended(c);
    if (in(c, 0x0370, 0x03FF) || in(c, 0x1F00, 0x1FFF)) return lowerGreek(c);
    if (in(c, 0x0400, 0x052F)) return lowerCyrillic(c);
    if (in(c, 0x0531, 0x0556)) return c + 48;
    if (in(c, 0xFF21, 0xFF3A)) return c + 32;
    return c;
}

template <typename Map>
std::string mapCodePoints(std::string_view text, Map map) {
    std::string out;
    // Only an estimate, since a mapping can change the byte length: "İ" shrinks from two bytes to
    // one, and 0x023A grows from two to three.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t length;
        char32_t cp = decode(text, i, length);
        if (length == 0) {
            // Copies a single byte and tries again at the next one, so a broken sequence does not
            // swallow the valid characters after it.
            out += text[i++];
            continue;
        }
        appendUtf8(out, map(cp));
        i += length;
    }
    return out;
}

}  // namespace

std::string lowerCaseText(std::string_view text) {
    return mapCodePoints(text, lowerCodePoint);
}

std::string lowerCaseLabel(std::string_view text, std::string_view language) {
    if (language == "de") return std::string(text);
    if (language == "tr" || language == "az")
        return mapCodePoints(text, [](char32_t c) -> char32_t {
            if (c == U'I') return 0x0131;
            return lowerCodePoint(c);
        });
    return lowerCaseText(text);
}

}  // namespace medora
