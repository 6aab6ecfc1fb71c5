#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace platform {

void* allocate_large_pages(std::size_t size) {
    void* block = std::aligned_alloc(LARGE_PAGE_BYTES, size);
    // Only a hint: without large pages the block is as good, in small ones.
    if (block) ::madvise(block, size, MADV_HUGEPAGE);
    return block;
}

}  // namespace platform
