#pragma once
// Texts too long to sit inside a Value or Key: reference-counted blocks, never changed once
// made; and the loads that read short texts as machine words.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/shared_chunk.h"

namespace medora::detail {

static_assert(std::endian::native == std::endian::little,
              "inline texts assume little-endian words");

// Reads n <= 15 bytes as two words, zero past n, with fixed-size loads the compiler inlines.
inline void loadSmall(const char* from, size_t n, uint64_t& lo, uint64_t& hi) noexcept {
    lo = hi = 0;
    if (n >= 8) {
        std::memcpy(&lo, from, 8);
        if (n > 8) {
            uint64_t tail;
            std::memcpy(&tail, from + n - 8, 8);
            hi = tail >> ((16 - n) * 8);
        }
    } else if (n >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        lo = head | (static_cast<uint64_t>(tail) << ((n - 4) * 8));
    } else {
        for (size_t i = 0; i < n; ++i)
            lo |= static_cast<uint64_t>(static_cast<unsigned char>(from[i])) << (8 * i);
    }
}

// A text too long to sit inline: reference-counted, never changed once made.
struct TextBlock;
TextBlock* makeTextBlock(std::string_view text);
void retain(TextBlock* block) noexcept;
void release(TextBlock* block) noexcept;
std::string_view textOf(const TextBlock* block) noexcept;
// The bytes a block of this text takes, and making one in memory a chunk owns (an arena's).
size_t textBlockBytes(size_t textSize);
TextBlock* placeTextBlock(void* at, SharedChunk* owner, std::string_view text);

}  // namespace medora::detail
