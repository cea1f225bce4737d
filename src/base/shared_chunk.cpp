/*
 * Counts references to shared memory and carves pieces from it. take() cuts from the open chunk
 * and only tallies the piece locally; close() settles that tally with the atomic count in one
 * step.
 */
#include "base/shared_chunk.h"

#include <cstdlib>
#include <new>

namespace medora::detail {

void releaseChunk(SharedChunk* chunk, size_t n) noexcept {
    // fetch_sub returns the count before the subtraction, so n means these were the last
    // references.
    if (chunk->refs.fetch_sub(n, std::memory_order_acq_rel) == n) {
        chunk->~SharedChunk();
        ::operator delete(static_cast<void*>(chunk));
    }
}

namespace {
constexpr size_t kPrepaidRefs = size_t{1} << 40;
constexpr size_t kChunkHead = 16;  // the SharedChunk, rounded so pieces may be 16-aligned
}  // namespace

ChunkCarver::Piece ChunkCarver::take(size_t bytes) {
    // Rounds up to a multiple of 8, so 21 bytes take 24 and the next piece stays aligned.
    const size_t need = (bytes + 7) & ~size_t{7};
    if (!chunk_ || used_ + need > chunkBytes_) {
        close();
        chunk_ = new (::operator new(chunkBytes_)) SharedChunk{{kPrepaidRefs}};
        used_ = kChunkHead;
        handedOut_ = 0;
    }
    char* at = reinterpret_cast<char*>(chunk_) + used_;
    used_ += need;
    ++handedOut_;
    return {at, chunk_};
}

void ChunkCarver::close() noexcept {
    if (!chunk_) return;
    // After three pieces this gives back 2^40 - 3, leaving one reference per piece, less those
    // already released.
    releaseChunk(chunk_, kPrepaidRefs - handedOut_);
    chunk_ = nullptr;
}

}  // namespace medora::detail
