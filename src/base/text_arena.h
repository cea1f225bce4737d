#pragma once
// Long texts of a bulk read made in shared chunks instead of one allocation each.

#include <string_view>

#include "base/shared_chunk.h"
#include "base/value.h"

namespace medora {

// Makes the long texts of a bulk read (an import, a load) in large shared chunks instead of
// one allocation each. A chunk is freed when the last value made from it goes, so a value
// outlives the arena safely; the price is that one surviving text keeps its chunk.
//
//   TextArena arena;
//   record.values.set("address", arena.text(cell));
class TextArena {
public:
    TextArena() = default;
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;

    // A text value; short texts sit inline as always.
    Value text(std::string_view s) {
        return s.size() <= Value::kInlineText ? Value(s) : longText(s);
    }

private:
    Value longText(std::string_view s);
    static constexpr size_t kChunkBytes = 64 * 1024;
    detail::ChunkCarver chunks_{kChunkBytes};
};

}  // namespace medora
