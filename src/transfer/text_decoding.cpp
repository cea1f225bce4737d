/*
 * Decides whether bytes are well-formed UTF-8 and turns other encodings into it. sequenceAt judges
 * one sequence at a time; validUtf8Prefix walks with it up to the first malformed spot, and
 * decodeUtf8Lenient carries on from there, repairing as it goes. decodeText and textInPlace look
 * at the marks and the UTF-8 check in the same order, so a caller can try the view first and pay
 * for a decoded copy only when it gets nothing. No state is kept between calls, and a view from
 * textInPlace points into the caller's bytes.
 */
#include "transfer/text_decoding.h"

#include <cstdint>
#include <cstring>

namespace medora {

namespace {

// Length of the well-formed sequence at p (1 to 4), or 0 when the bytes there are malformed.
// Also gives, through maximal, how many bytes form the longest valid-looking start of it, so a
// malformed sequence is replaced by one U+FFFD as browsers do.
size_t sequenceAt(const unsigned char* p, size_t left, size_t& maximal) {
    unsigned char b = p[0];
    maximal = 1;
    if (b < 0x80) return 1;
    size_t need;
    // Bounds for the second byte only, narrowed below: E0 needs A0 or more and F0 needs 90 or more
    // to rule out overlong forms, ED stops at 9F to rule out surrogates, and F4 stops at 8F to
    // stay within U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (size_t i = 1; i < need; ++i) {
        if (i >= left) return 0;
        unsigned char c = p[i];
        if (c < lo || c > hi) return 0;
        lo = 0x80;
        hi = 0xBF;
        // E2 82 41 fails at 41 with maximal at 2, so one U+FFFD stands for E2 82 and 41 is read
        // again as a letter.
        maximal = i + 1;
    }
    return need;
}

}  // namespace

size_t validUtf8Prefix(std::string_view bytes) {
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size(), i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time: most imported text is plain ASCII.
        if (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            // A clear top bit in each of the eight bytes means ASCII, whatever the machine's byte
            // order.
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        size_t maximal;
        size_t len = sequenceAt(p + i, n - i, maximal);
        if (len == 0) return i;
        i += len;
    }
    return n;
}

std::string decodeUtf8Lenient(std::string_view bytes) {
    size_t valid = validUtf8Prefix(bytes);
    if (valid == bytes.size()) return std::string(bytes);
    std::string out(bytes.substr(0, valid));
    out.reserve(bytes.size() + bytes.size() / 8);
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size();
    for (size_t i = valid; i < n;) {
        size_t maximal;
        size_t len = sequenceAt(p + i, n - i, maximal);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            // maximal is at least 1, so the loop moves on even at a stray byte.
            i += maximal;
        } else {
            out.append(bytes.data() + i, len);
            i += len;
        }
    }
    return out;
}

namespace {

std::string decodeUtf16(std::string_view bytes, bool littleEndian) {
    std::string out;
    out.reserve(bytes.size());
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t units = bytes.size() / 2;
    auto unitAt = [&](size_t i) -> char32_t {
        return littleEndian ? char32_t(p[2 * i] | (p[2 * i + 1] << 8))
                            : char32_t((p[2 * i] << 8) | p[2 * i + 1]);
    };
    for (size_t i = 0; i < units; ++i) {
        char32_t u = unitAt(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            char32_t next = unitAt(i + 1);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600; the extra step of i
                // passes the second half.
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
        appendUtf8(out, u);
    }
    return out;
}

}  // namespace

std::optional<std::string_view> textInPlace(std::string_view bytes) {
    if (bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF"))
        return std::nullopt;
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (!isValidUtf8(bytes)) return std::nullopt;
    return bytes;
}

std::string decodeText(std::string_view bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        return decodeUtf16(bytes.substr(2), true);
    // UTF-16 big-endian with its mark: read as such rather than as Latin-1 garbage.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF)
        return decodeUtf16(bytes.substr(2), false);
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    // Latin-1 byte values are code points: E9 becomes U+00E9, written as C3 A9. The unsigned type
    // keeps bytes from 80 up from turning negative.
    for (unsigned char c : bytes) appendUtf8(out, c);
    return out;
}

}  // namespace medora
