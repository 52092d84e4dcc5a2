// batch_heap.cpp - prepare_batch_heap. A headless export allocates and frees
// a few large blocks per model; by default each comes from and goes back to
// the system, and every 4 KiB page of it is faulted in anew. Here large
// blocks stay on the heap, freed memory is kept for the next model, and the
// heap's first `reserve` bytes are marked for large pages (fewer faults).
// Elsewhere than glibc on Linux this does nothing.

#include "batch_heap.h"

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

void prepare_batch_heap(size_t reserve)
{
    const int keep = 1 << 30;
    mallopt(M_MMAP_THRESHOLD, keep);  // large blocks from the heap, not their own mappings
    mallopt(M_TRIM_THRESHOLD, keep);  // freed memory stays for the next block
    if (reserve == 0) return;
    void* block = std::malloc(reserve);  // grows the heap once; the pages are not touched
    if (!block) return;
    const uintptr_t page = static_cast<uintptr_t>(2) << 20;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t to   = (reinterpret_cast<uintptr_t>(block) + reserve) & ~(page - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);  // a hint: failure changes nothing
    std::free(block);  // back to the top of the heap, kept there
}
#else
void prepare_batch_heap(size_t) {}
#endif
