/*
 * Holds the out-of-line part of a key: making its heap block, hashing and assignment. The last
 * byte decides everything: 0 to 15 is the length of an inline text, 0xFF says the first eight
 * bytes are a pointer to a counted block.
 */
#include "base/key.h"

#include <functional>
#include <utility>

#include "base/compiler.h"

namespace medora {

void Key::makeHeap(std::string_view text) {
    detail::TextBlock* b = detail::makeTextBlock(text);
    std::memcpy(bytes_, &b, sizeof b);
    bytes_[kLast] = kHeap;
}

uint64_t Key::hash() const noexcept {
    // Equal long texts may sit in different blocks, so the characters are hashed and not the
    // pointer.
    if (isHeap()) return std::hash<std::string_view>{}(view());
    uint64_t lo, hi;
    std::memcpy(&lo, bytes_, 8), std::memcpy(&hi, bytes_ + 8, 8);
    // Two rounds of multiply-and-fold: cheap, and every input bit reaches the low bits.
    return foldedMultiply(foldedMultiply(lo ^ 0x9E3779B97F4A7C15ull, hi ^ 0xD6E8FEB86659FD93ull),
                          0x9E3779B97F4A7C15ull);
}

Key& Key::operator=(const Key& other) noexcept {
    if (this != &other) {
        // The copy takes its reference before the move below drops the old block, which may be the
        // same one.
        Key copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Key& Key::operator=(Key&& other) noexcept {
    if (this != &other) {
        if (bytes_[kLast] == kHeap) detail::release(block());
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        // All zeros is an empty inline key, so the source's destructor releases nothing.
        std::memset(other.bytes_, 0, sizeof other.bytes_);
    }
    return *this;
}

uint64_t hashText(std::string_view text) noexcept {
    if (Key::fitsInline(text)) return Key(text).hash();
    return std::hash<std::string_view>{}(text);
}

}  // namespace medora
