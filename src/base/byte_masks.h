#pragma once
// Finding bytes of interest 64 at a time: bit i of a mask stands for byte i of the block. Text
// scanners walk the set bits instead of looking at every byte. SSE2 where the processor has it
// (every x86-64), plain loops elsewhere.
//
//   ByteMasks m = maskBytes(block, '"', ',', '\n');   // m.first: quotes, m.second: commas, ...

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MEDORA_BYTE_MASKS_SSE2 1
#endif

namespace medora {

struct ByteMasks {
    uint64_t first = 0;
    uint64_t second = 0;
    uint64_t third = 0;
};

// Masks of the bytes equal to a, b and c among the 64 bytes at p (all 64 must be readable).
inline ByteMasks maskBytes(const char* p, char a, char b, char c) {
    ByteMasks m;
#if defined(MEDORA_BYTE_MASKS_SSE2)
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c);
    for (int k = 0; k < 4; ++k) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        m.first |=
            static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, va))))
            << (16 * k);
        m.second |=
            static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vb))))
            << (16 * k);
        m.third |=
            static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vc))))
            << (16 * k);
    }
#else
    for (int i = 0; i < 64; ++i) {
        m.first |= static_cast<uint64_t>(p[i] == a) << i;
        m.second |= static_cast<uint64_t>(p[i] == b) << i;
        m.third |= static_cast<uint64_t>(p[i] == c) << i;
    }
#endif
    return m;
}

// True when none of the 64 bytes at p has its high bit set.
inline bool asciiBlock(const char* p) {
#if defined(MEDORA_BYTE_MASKS_SSE2)
    __m128i v =
        _mm_or_si128(_mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16))),
                     _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48))));
    return _mm_movemask_epi8(v) == 0;
#else
    uint64_t words[8];
    std::memcpy(words, p, 64);
    uint64_t all = 0;
    for (uint64_t w : words) all |= w;
    return (all & 0x8080808080808080ULL) == 0;
#endif
}

// Bit i set when an odd number of bits 0..i of x are set: with x the quotes of a block, the
// bytes that lie inside quotes (an opening quote counts as inside, its closing one not).
inline uint64_t prefixXor(uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

}  // namespace medora
