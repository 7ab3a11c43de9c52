#pragma once

#include <malloc.h>

namespace vorlanex {

// A run's large buffers (batches of megabytes, the chunks of a streaming pipe) are taken from
// the system and given back whole. Left to itself, glibc raises the size it does that from once
// the first of them is freed, and keeps the later ones on a heap that grows with the table.
inline void KeepLargeBuffersOffTheHeap() noexcept {
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

}  // namespace vorlanex
