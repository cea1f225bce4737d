#include <malloc.h>

#include "platform/memory.h"

namespace medora {

// The Windows heap offers nothing comparable to ask for ahead of a bulk load.
void prepareHeapForBulkLoad(size_t) {}

// The C runtime's heap hands its free pages back to the system.
void releaseFreedHeap() {
    _heapmin();
}

}  // namespace medora
