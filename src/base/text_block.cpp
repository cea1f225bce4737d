/*
 * Lays out a long text as a small header with the characters right behind it. The reference count
 * is not in the block but in the chunk the header points to, so retain and release work alike for
 * a lone text and for one of many in a chunk.
 */
#include "base/text_block.h"

#include <cstring>
#include <new>

namespace medora::detail {

// Every text's memory is headed by a SharedChunk: one text of its own, or an arena chunk of many.
struct TextBlock {
    SharedChunk* owner;
    size_t size;
    char* chars() { return reinterpret_cast<char*>(this + 1); }
};

namespace {
constexpr size_t kHead = sizeof(SharedChunk);
static_assert(kHead % alignof(TextBlock) == 0);
}  // namespace

size_t textBlockBytes(size_t textSize) {
    return sizeof(TextBlock) + textSize;
}

TextBlock* placeTextBlock(void* at, SharedChunk* owner, std::string_view text) {
    auto* block = new (at) TextBlock{owner, text.size()};
    // An empty view may hold a null pointer, which memcpy must not be given.
    if (!text.empty()) std::memcpy(block->chars(), text.data(), text.size());
    return block;
}

TextBlock* makeTextBlock(std::string_view text) {
    void* memory = ::operator new(kHead + sizeof(TextBlock) + text.size());
    // The count starts at one, for whoever receives the block.
    auto* owner = new (memory) SharedChunk{{1}};
    return placeTextBlock(static_cast<char*>(memory) + kHead, owner, text);
}

void retain(TextBlock* block) noexcept {
    // Relaxed order is enough, as the caller already holds a reference that keeps the chunk alive.
    block->owner->refs.fetch_add(1, std::memory_order_relaxed);
}

void release(TextBlock* block) noexcept {
    releaseChunk(block->owner, 1);
}

std::string_view textOf(const TextBlock* block) noexcept {
    return {reinterpret_cast<const char*>(block + 1), block->size};
}

}  // namespace medora::detail
