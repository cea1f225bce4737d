#include "platform/memory.h"

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace medora {

namespace {

constexpr int kDefaultMmapMax = 65536;  // glibc's own default
// In memory a store takes about three times its compact JSON; while loading, the file texts and
// the parser's buffers for the largest file come on top. Reserved address space costs nothing
// until it is touched, so the estimate errs on the large side.
constexpr size_t kLoadBytesPerStoredByte = 8;

}  // namespace

void prepareHeapForBulkLoad(size_t storedBytes) {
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
    const size_t bytes = storedBytes * kLoadBytesPerStoredByte;
    if (bytes < kBlock) return;
    // The parser's buffers for the largest files would otherwise be mappings of their own,
    // outside the prepared region, faulted in page by page. Until releaseFreedHeap.
    mallopt(M_MMAP_MAX, 0);
    std::vector<void*> blocks;
    blocks.reserve(bytes / kBlock + 1);
    // Grow the heap once for all blocks: separate extensions can leave fences between blocks,
    // and blocks that cannot merge once freed make the load's large arrays skip past them,
    // beyond the prepared region.
    mallopt(M_TOP_PAD, static_cast<int>(std::min<size_t>(bytes, size_t{1} << 30)));
    for (size_t got = 0; got < bytes; got += kBlock) blocks.push_back(std::malloc(kBlock));
    mallopt(M_TOP_PAD, 16 << 20);
    if (blocks.front()) {
        // Huge pages make one fault of what would be 512; only what the load touches is
        // faulted in, so the reserve's unused part never becomes resident.
        uintptr_t first = reinterpret_cast<uintptr_t>(blocks.front());
        uintptr_t huge = (first + kHugePage - 1) & ~(kHugePage - 1);
        uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
        if (end > huge) madvise(reinterpret_cast<void*>(huge), end - huge, MADV_HUGEPAGE);
    }
    // Freed, the blocks merge into the top of the heap, where the load's objects will land.
    for (void* b : blocks) std::free(b);
}

void releaseFreedHeap() {
    mallopt(M_MMAP_MAX, kDefaultMmapMax);
    malloc_trim(0);
}

}  // namespace medora
#else
namespace medora {
void prepareHeapForBulkLoad(size_t) {}
void releaseFreedHeap() {}
}  // namespace medora
#endif
