// Memory for a program's own heap.
#pragma once

#include <cstddef>

namespace platform {

// The size of a large page: the unit allocate_large_pages works in.
inline constexpr std::size_t LARGE_PAGE_BYTES = 2 * 1024 * 1024;

// A block of `size` bytes (a multiple of LARGE_PAGE_BYTES) at an address that
// is a multiple of it, which the system backs with large pages where it
// offers them, so that filling it costs a few page faults instead of one for
// every small page; null when there is no memory for it. Freed with
// std::free. Allocates nothing else (a heap may call it from operator new).
void* allocate_large_pages(std::size_t size);

// Backs the pages of `size` bytes from `start` (inside a block of
// allocate_large_pages) with memory now, in one call, where the system offers
// that: when the system gives the block small pages, the first writes to
// them then cost no page fault each, and a fault costs far more than the
// page. The bytes read as zeros or as they were, as before. Only a hint:
// false where the system cannot, and the pages are then backed on their first
// use as before. Allocates nothing.
bool prepare_pages(void* start, std::size_t size);

}  // namespace platform
