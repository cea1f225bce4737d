#pragma once
// Readying the heap for a bulk load of many small objects.

#include <cstddef>

namespace medora {

// Before loading `storedBytes` of stored JSON: reserves what the load will take at the top of
// the process heap (the records, and the parser's buffers for the largest file) and asks the
// kernel to back it with huge pages where it can. Loading a large store allocates hundreds of
// thousands of small objects; with ordinary pages each first touch is a page fault, and on
// virtual machines those faults cost more than the parsing itself. A no-op where the platform
// offers nothing.
void prepareHeapForBulkLoad(size_t storedBytes);

// After a bulk load: returns the heap's free pages (the texts the load read and dropped) to the
// system, so the process keeps about what its data takes. A no-op where the platform offers
// nothing.
void releaseFreedHeap();

}  // namespace medora
