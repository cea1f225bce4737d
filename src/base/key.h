#pragma once
// The key of a map entry: a field key or a record id, compared as two machine words when short.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/text_block.h"
#include "base/wide_store.h"

namespace medora {

// A map key: short keys (every field key, every record id) inline, longer ones in a shared
// block. The unused inline bytes are zero, so two short keys compare as two machine words.
class Key {
public:
    Key() noexcept : bytes_{} {}
    Key(std::string_view text) {
        if (text.size() <= kLast) {
            uint64_t lo, hi;
            detail::loadSmall(text.data(), text.size(), lo, hi);
            store16(bytes_, lo, hi | (static_cast<uint64_t>(text.size()) << 56));
        } else {
            std::memset(bytes_, 0, sizeof bytes_);
            makeHeap(text);
        }
    }
    Key(const std::string& text) : Key(std::string_view(text)) {}
    Key(const char* text) : Key(std::string_view(text)) {}
    Key(const Key& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        if (isHeap()) detail::retain(block());
    }
    Key(Key&& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        std::memset(other.bytes_, 0, sizeof other.bytes_);
    }
    Key& operator=(const Key& other) noexcept;
    Key& operator=(Key&& other) noexcept;
    ~Key() {
        if (isHeap()) detail::release(block());
    }

    std::string_view view() const noexcept {
        if (bytes_[kLast] == kHeap) return detail::textOf(block());
        return {bytes_, static_cast<size_t>(bytes_[kLast])};
    }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    size_t size() const noexcept { return view().size(); }
    bool empty() const noexcept { return view().empty(); }

    friend bool operator==(const Key& a, const Key& b) noexcept {
        uint64_t a0, a1, b0, b1;
        std::memcpy(&a0, a.bytes_, 8), std::memcpy(&a1, a.bytes_ + 8, 8);
        std::memcpy(&b0, b.bytes_, 8), std::memcpy(&b1, b.bytes_ + 8, 8);
        if (a0 == b0 && a1 == b1) return true;
        return (a.isHeap() || b.isHeap()) && a.view() == b.view();
    }
    friend bool operator==(const Key& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const Key& a, const char* b) noexcept { return a.view() == b; }
    friend bool operator==(const Key& a, const std::string& b) noexcept { return a.view() == b; }

    // A well-mixed hash of the text, the same for every key with that text.
    uint64_t hash() const noexcept;
    bool isHeap() const noexcept { return bytes_[kLast] == kHeap; }
    // Whether a key of this text sits inline (and so costs no allocation to make).
    static bool fitsInline(std::string_view text) noexcept { return text.size() <= kLast; }

private:
    static constexpr size_t kLast = 15;
    static constexpr char kHeap = static_cast<char>(0xFF);
    detail::TextBlock* block() const noexcept {
        detail::TextBlock* b;
        std::memcpy(&b, bytes_, sizeof b);
        return b;
    }
    void makeHeap(std::string_view text);
    char bytes_[16];
};

static_assert(sizeof(Key) == 16);

// The hash Key::hash gives a key of this text.
uint64_t hashText(std::string_view text) noexcept;

}  // namespace medora
