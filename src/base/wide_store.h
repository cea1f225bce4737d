#pragma once
// Writing two words as one 16-byte store where the processor has one (SSE2: every x86-64),
// two 8-byte stores elsewhere. Small objects written in pieces and then copied whole make the
// copy stall on store forwarding; written whole, the copy reads straight from the store.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MEDORA_WIDE_STORE_SSE2 1
#endif

namespace medora {

// Stores lo in bytes 0-7 and hi in bytes 8-15 of `to` (little-endian words).
inline void store16(void* to, uint64_t lo, uint64_t hi) noexcept {
#ifdef MEDORA_WIDE_STORE_SSE2
    _mm_storeu_si128(static_cast<__m128i*>(to),
                     _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo)));
#else
    std::memcpy(to, &lo, 8);
    std::memcpy(static_cast<char*>(to) + 8, &hi, 8);
#endif
}

}  // namespace medora
