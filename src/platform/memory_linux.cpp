#include "platform/memory.h"

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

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
    for (size_t got = 0; got < bytes; got += kBlock) blocks.push_back(std::malloc(kBlock));
    uintptr_t start = (reinterpret_cast<uintptr_t>(blocks.front()) + kHugePage - 1) & ~(kHugePage - 1);
    uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
    if (blocks.front() && end > start) {
        void* region = reinterpret_cast<void*>(start);
        // Faulted in on first touch, 2 MiB at a time. Populating it all up front would zero
        // memory the load may never use, and pages that are still there from an earlier load
        // cost nothing to reuse.
        madvise(region, end - start, MADV_HUGEPAGE);
    }
    // Freed, the blocks merge into the top of the heap, where the load's objects will land.
    for (void* b : blocks) std::free(b);
}

}  // namespace medora
#else
namespace medora {
void prepareHeapForBulkLoad(size_t) {}
}  // namespace medora
#endif
