// batch_heap.h - prepare_batch_heap: sets the allocator up for a headless
// run (keeps freed memory, backs the heap with large pages where it can).
#pragma once

#include <cstddef>

// Call once, before the run allocates its models. `reserve` bytes of heap
// are set aside up front; nothing is touched, so nothing is paid until used.
void prepare_batch_heap(size_t reserve);
