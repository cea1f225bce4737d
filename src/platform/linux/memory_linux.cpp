#include "platform/memory.h"

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace medora {

void prepareHeapForBulkLoad(size_t bytes) {
    constexpr size_t kBlock = 16u << 20;
    constexpr uintptr_t kHugePage = 2u << 20;
    static const bool configured = [] {
        // Blocks up to 32 MiB come from the brk heap, and freed memory stays there for reuse.
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
        mallopt(M_TOP_PAD, 16 << 20);
        return true;
    }();
    (void)configured;
    if (bytes < kBlock) return;
    std::vector<void*> blocks;
    blocks.reserve(bytes / kBlock + 1);
    // Grow the heap once for all blocks: separate extensions can leave fences between blocks,
    // and blocks that cannot merge once freed make the load's large arrays skip past them,
    // beyond the populated region.
    mallopt(M_TOP_PAD, static_cast<int>(std::min<size_t>(bytes, size_t{1} << 30)));
    for (size_t got = 0; got < bytes; got += kBlock) blocks.push_back(std::malloc(kBlock));
    mallopt(M_TOP_PAD, 16 << 20);
    uintptr_t first = reinterpret_cast<uintptr_t>(blocks.front());
    uintptr_t hugeStart = (first + kHugePage - 1) & ~(kHugePage - 1);
    uintptr_t pageStart = first & ~(static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)) - 1);
    uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
    // The heap never shrinks below what an earlier call populated (the trim threshold above
    // keeps it), and walking resident pages again costs as much as the walk saves.
    static std::atomic<uintptr_t> populatedUpTo{0};
    uintptr_t from = std::max(pageStart, populatedUpTo.load(std::memory_order_relaxed));
    if (blocks.front() && end > from) {
        uintptr_t huge = std::max(hugeStart, (from + kHugePage - 1) & ~(kHugePage - 1));
        if (end > huge) madvise(reinterpret_cast<void*>(huge), end - huge, MADV_HUGEPAGE);
        // Fault the whole region in with one call instead of one trap per page, including the
        // part below the first huge page boundary: the load's first allocations land there.
        // Kernels before 5.14 refuse and the pages fault in on first touch as usual.
        constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE
        if (madvise(reinterpret_cast<void*>(from), end - from, kPopulateWrite) == 0)
            populatedUpTo.store(end, std::memory_order_relaxed);
    }
    // Freed, the blocks merge into the top of the heap, where the load's objects will land.
    for (void* b : blocks) std::free(b);
}

void releaseFreedHeap() {
    malloc_trim(0);
}

}  // namespace medora
#else
namespace medora {
void prepareHeapForBulkLoad(size_t) {}
void releaseFreedHeap() {}
}  // namespace medora
#endif
