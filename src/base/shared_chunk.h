#pragma once
// Memory that many small objects share (texts, records): a reference count at its head, and the
// memory goes with the last reference. ChunkCarver cuts many pieces out of one chunk.

#include <atomic>
#include <cstddef>

namespace medora::detail {

// Heads memory that many small objects share (texts, records): a reference count, and the
// memory goes with the last reference.
struct SharedChunk {
    std::atomic<size_t> refs;
};
// Gives up n references to the chunk, freeing it at the last.
void releaseChunk(SharedChunk* chunk, size_t n) noexcept;

// Cuts pieces out of chunks of one size. A chunk opens with a large prepaid count; each piece
// takes one of those references without touching the counter, and closing the chunk gives back
// the unused rest, so the chunk goes with its last piece.
class ChunkCarver {
public:
    explicit ChunkCarver(size_t chunkBytes) noexcept : chunkBytes_(chunkBytes) {}
    ChunkCarver(const ChunkCarver&) = delete;
    ChunkCarver& operator=(const ChunkCarver&) = delete;
    ~ChunkCarver() { close(); }
    struct Piece {
        char* at;            // 8-aligned; 16-aligned when every piece asked for is a multiple of 16
        SharedChunk* chunk;  // the piece holds one reference to it
    };
    // `bytes` (at most the chunk size less 16) from the open chunk, or from a new one.
    Piece take(size_t bytes);
    void close() noexcept;

private:
    size_t chunkBytes_;
    SharedChunk* chunk_ = nullptr;
    size_t used_ = 0;
    size_t handedOut_ = 0;
};

}  // namespace medora::detail
