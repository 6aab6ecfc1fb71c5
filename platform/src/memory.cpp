#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

// Older system headers lack it; older kernels refuse it, which is harmless.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace platform {

namespace {

constexpr std::uintptr_t SMALL_PAGE_BYTES = 4096;

}  // namespace

void* allocate_large_pages(std::size_t size) {
    void* block = std::aligned_alloc(LARGE_PAGE_BYTES, size);
    // Only a hint: without large pages the block is as good, in small ones.
    if (block) ::madvise(block, size, MADV_HUGEPAGE);
    return block;
}

bool prepare_pages(void* start, std::size_t size) {
    if (size == 0) return true;
    // The whole pages the range touches: the system takes page-aligned
    // ranges only, and a page that is backed already is left as it is.
    const auto from = reinterpret_cast<std::uintptr_t>(start) & ~(SMALL_PAGE_BYTES - 1);
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(start) + size;
    return ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0;
}

}  // namespace platform
