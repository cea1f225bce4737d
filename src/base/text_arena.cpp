/*
 * Places long texts in shared chunks and wraps each as a Value that owns one reference to its
 * chunk.
 */
#include "base/text_arena.h"

namespace medora {

Value TextArena::longText(std::string_view s) {
    const size_t need = detail::textBlockBytes(s.size());
    // Texts needing over 16384 bytes get their own allocation, which limits the unused tail of a
    // closed chunk.
    if (need > kChunkBytes / 4) return Value(s);
    detail::ChunkCarver::Piece piece = chunks_.take(need);
    detail::TextBlock* block = detail::placeTextBlock(piece.at, piece.chunk, s);
    Value v;
    v.set(reinterpret_cast<uintptr_t>(block), Value::kLongText);
    return v;
}

}  // namespace medora
