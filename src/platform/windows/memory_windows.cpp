#include "platform/memory.h"

namespace medora {

// The Windows heap offers nothing comparable to ask for ahead of a bulk load.
void prepareHeapForBulkLoad(size_t) {}

}  // namespace medora
