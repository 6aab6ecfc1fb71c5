// The C++ heap of zekw's own code. A compile makes and drops tens of thousands
// of small blocks (strings, expression nodes, labels, line texts), most of them
// freed in long runs when a list or a table goes; the C heap sorts each one
// back into its bins, which took a fifth of a small compile's time. Here a
// small block comes from a free list of its size, or is cut from a large piece,
// and goes back onto that list when freed: a few instructions each way. The
// pieces are never given back, but their blocks are used again, so a compile
// needs about as much memory as before. Large blocks come from the C heap.
// The pieces are whole large pages: a compile's first use of its memory then
// costs a few page faults rather than one for every 4 KiB. Larger blocks up to
// a quarter of a piece (the slabs of tokens and list nodes, the vectors of a
// function's lines) are cut from the pieces as well, in sizes a quarter of a
// power of two apart, and kept on free lists of their size likewise; blocks
// larger still are whole large pages of their own, kept for the next such
// block when freed. When a piece runs out, a large block freed before (the
// slabs of a compiled unit's tokens) is cut up in place of a new piece.
// Where the system gives a piece small pages, each page's first write would
// cost a page fault, and a fault costs more than the page itself: so the
// pages of a piece are readied a run at a time, in one call each, just ahead
// of the blocks cut from it (no further, so that a compile backs few pages it
// does not use), and those of a large block when it is made. When a piece
// runs out, what is left of it serves smaller blocks.
//
// Only zekw is built with this: its C++ run-time is its own (see
// CMakeLists.txt), and nothing it allocates is freed by the environment's
// library or the other way round. Not under the sanitizers, which must see
// every allocation.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/memory.h"

namespace {

// Block sizes are multiples of the grain; every block keeps the alignment a
// plain new guarantees.
constexpr std::size_t GRAIN = alignof(std::max_align_t);
constexpr std::size_t CLASSES = 32;
constexpr std::size_t LARGEST = GRAIN * CLASSES;
// In front of every block: its size class, 0 for a block of the C heap or
// of large pages of its own (followed by its whole size for large pages, by
// 0 for the C heap), ALIGNED for one of the C heap placed further in for a
// larger alignment, whose start then follows the class. ALIGNED is the
// largest number, so that a freed block of a free list is told from both
// with one comparison.
constexpr std::size_t HEADER = GRAIN;
constexpr std::size_t ALIGNED = SIZE_MAX;
constexpr bool has_free_list(std::size_t size_class) { return size_class + 1 > 1; }
static_assert(!has_free_list(0) && !has_free_list(ALIGNED) && has_free_list(1));
static_assert(HEADER >= sizeof(std::size_t) + sizeof(void*));
constexpr std::size_t PIECE = platform::LARGE_PAGE_BYTES;

// The middle sizes: a size between 2^(n-1) and 2^n is rounded up to the next
// eighth of 2^n, four sizes to each power of two, so that no more than a fifth
// of a block is lost to rounding (and none for a power of two, the size of
// most slabs and vectors). They run from just above the small sizes to a
// quarter of a piece; their classes follow the small ones.
constexpr unsigned MIDDLE_LOW_BITS = 10;                          // sizes above 512 bytes
constexpr unsigned MIDDLE_HIGH_BITS = std::bit_width(PIECE) - 3;  // up to a quarter of a piece
constexpr std::size_t MIDDLE_FIRST = CLASSES + 1;
constexpr std::size_t MIDDLE_CLASSES = (MIDDLE_HIGH_BITS - MIDDLE_LOW_BITS + 1) * 4;
constexpr std::size_t MIDDLE_LARGEST = std::size_t{1} << MIDDLE_HIGH_BITS;
static_assert(LARGEST == std::size_t{1} << (MIDDLE_LOW_BITS - 1));
static_assert(std::has_single_bit(PIECE) && MIDDLE_LARGEST + HEADER <= PIECE);

struct CFreeBlock {
    CFreeBlock* next;
};

// Large blocks freed are kept for the next large block (or piece) instead of
// going back to the system: their pages are in use already, where new ones
// cost the system a clear each on first use.
constexpr std::size_t KEPT_LARGE = 4;

// The size word of a large block (below) that was cut from a piece: it can
// only be kept or dropped, never handed back to the system.
constexpr std::size_t CUT = 1;

struct CKeptLarge {
    unsigned char* start;  // null: an empty place
    std::size_t size_word;
};

// The pages of a piece are readied this many bytes at a time: a run of
// small pages costs one call instead of a fault each, and the last run of a
// compile backs at most this much that it does not use.
constexpr std::size_t READY_RUN = 256 * 1024;
static_assert(PIECE % READY_RUN == 0);

// Each thread frees onto its own lists, so no lock is needed; a block freed by
// another thread than the one that made it simply joins that thread's lists.
// Zero-initialised and trivially destructible: using it costs no check.
struct CThreadHeap {
    CFreeBlock* free[MIDDLE_FIRST + MIDDLE_CLASSES];
    // Blocks are cut at next, up to end, where the readied pages end; the
    // piece goes on to piece_end.
    unsigned char* next;
    unsigned char* end;
    unsigned char* piece_end;
    CKeptLarge kept[KEPT_LARGE];
};

thread_local CThreadHeap t_heap;

void* from_c_heap(std::size_t size) {
    for (;;) {
        if (void* block = std::malloc(size)) return block;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* with_header(unsigned char* block, std::size_t size_class) {
    *reinterpret_cast<std::size_t*>(block) = size_class;
    return block + HEADER;
}

// A block of class 0: its size word follows the class. It is 0 for a block
// of the C heap; for a large block, its whole size (header included), plus
// CUT when it was cut from a piece.
void* with_large_header(unsigned char* block, std::size_t size_word) {
    *reinterpret_cast<std::size_t*>(block + sizeof(std::size_t)) = size_word;
    return with_header(block, 0);
}

// A size that the header (and the room to align) would carry past the
// largest number asks the C heap for everything, which it refuses.
std::size_t plus(std::size_t size, std::size_t more) { return size > SIZE_MAX - more ? SIZE_MAX : size + more; }

// The class of a middle size and the whole size of its blocks.
struct CMiddle {
    std::size_t size_class;
    std::size_t whole;
};

CMiddle middle_class(std::size_t size) {
    const unsigned bits = static_cast<unsigned>(std::bit_width(size - 1));  // 2^(bits-1) < size <= 2^bits
    const std::size_t eighth = std::size_t{1} << (bits - 3);
    const std::size_t eighths = (size + eighth - 1) / eighth;  // 5 to 8
    return {MIDDLE_FIRST + (bits - MIDDLE_LOW_BITS) * 4 + (eighths - 5), HEADER + eighths * eighth};
}

// The whole size (header included) of the blocks of a middle class.
std::size_t middle_whole(std::size_t size_class) {
    const std::size_t index = size_class - MIDDLE_FIRST;
    const std::size_t eighth = std::size_t{1} << (MIDDLE_LOW_BITS + index / 4 - 3);
    return HEADER + (5 + index % 4) * eighth;
}

// Readies the pages of the piece past end until `whole` bytes from next are
// ready, up to the next whole run; false, with nothing readied, when the
// rest of the piece is too small.
bool ready_more(CThreadHeap& heap, std::size_t whole) {
    if (static_cast<std::size_t>(heap.piece_end - heap.next) < whole) return false;
    const std::uintptr_t needed = reinterpret_cast<std::uintptr_t>(heap.next) + whole;
    const std::uintptr_t run_end = (needed + READY_RUN - 1) & ~std::uintptr_t{READY_RUN - 1};
    unsigned char* ready = heap.next + whole + (run_end - needed);
    if (ready > heap.piece_end) ready = heap.piece_end;
    if (ready > heap.end) {
        platform::prepare_pages(heap.end, static_cast<std::size_t>(ready - heap.end));
        heap.end = ready;
    }
    return true;
}

// Memory already in use to cut blocks from, all of it ready.
void cut_from(CThreadHeap& heap, unsigned char* start, std::size_t size) {
    heap.next = start;
    heap.end = start + size;
    heap.piece_end = heap.end;
}

// The smallest freed block that is cut into others when a piece runs out:
// smaller ones would run out again too soon.
constexpr std::size_t CUT_SMALLEST = 32 * 1024;

// The smallest kept large block of at least `whole` bytes, taken from the
// kept ones (its size word in *size_word); null when none is large enough.
unsigned char* take_kept_large(CThreadHeap& heap, std::size_t whole, std::size_t* size_word) {
    CKeptLarge* best = nullptr;
    for (CKeptLarge& kept : heap.kept)
        if (kept.start && (kept.size_word & ~CUT) >= whole && (!best || kept.size_word < best->size_word)) best = &kept;
    if (!best) return nullptr;
    unsigned char* start = best->start;
    *size_word = best->size_word;
    best->start = nullptr;
    return start;
}

// When the piece runs out: the largest freed middle block of at least
// CUT_SMALLEST bytes that holds `whole` bytes, or else a kept large block,
// becomes what blocks are cut from. False when there is none.
[[gnu::noinline]] bool cut_from_freed(CThreadHeap& heap, std::size_t whole) {
    for (std::size_t size_class = MIDDLE_FIRST + MIDDLE_CLASSES; size_class-- > MIDDLE_FIRST;) {
        const std::size_t size = middle_whole(size_class);
        if (size < CUT_SMALLEST || size < whole) break;
        if (CFreeBlock* block = heap.free[size_class]) {
            heap.free[size_class] = block->next;
            cut_from(heap, reinterpret_cast<unsigned char*>(block) - HEADER, size);
            return true;
        }
    }
    std::size_t size_word = 0;
    if (unsigned char* start = take_kept_large(heap, whole, &size_word)) {
        cut_from(heap, start, size_word & ~CUT);
        return true;
    }
    return false;
}

// A block larger than the middle sizes: a kept large block that holds it, or
// else the rest of the piece when that holds it, or else large pages of its
// own; a block of the C heap when there are none. Its pages are readied: such
// a block (room reserved for a vector of a pass) is mostly filled soon after.
[[gnu::noinline]] void* from_large_pages(std::size_t size) {
    const std::size_t whole = plus(size, HEADER + GRAIN - 1) / GRAIN * GRAIN;
    CThreadHeap& heap = t_heap;
    std::size_t size_word = 0;
    if (unsigned char* start = take_kept_large(heap, whole, &size_word)) return with_large_header(start, size_word);
    if (static_cast<std::size_t>(heap.piece_end - heap.next) >= whole) {
        unsigned char* start = heap.next;
        heap.next += whole;
        if (heap.end < heap.next) {
            platform::prepare_pages(heap.end, static_cast<std::size_t>(heap.next - heap.end));
            heap.end = heap.next;
        }
        return with_large_header(start, whole | CUT);
    }
    if (whole <= SIZE_MAX - PIECE) {
        const std::size_t pages = (whole + PIECE - 1) / PIECE * PIECE;
        if (void* block = platform::allocate_large_pages(pages)) {
            platform::prepare_pages(block, whole);
            return with_large_header(static_cast<unsigned char*>(block), pages);
        }
    }
    return with_large_header(static_cast<unsigned char*>(from_c_heap(plus(size, HEADER))), 0);
}

// Gives a large block back to the system, unless it was cut from a piece.
void drop_large(unsigned char* start, std::size_t size_word) {
    if ((size_word & CUT) == 0) std::free(start);
}

// A block of class 0 freed. A large one is kept in an empty place, or in
// place of a smaller kept one (which is dropped); else it is dropped itself.
// A block of the C heap goes back to it.
[[gnu::noinline]] void release_whole(unsigned char* start) {
    const std::size_t size_word = *reinterpret_cast<const std::size_t*>(start + sizeof(std::size_t));
    if (size_word == 0) {
        std::free(start);
        return;
    }
    CThreadHeap& heap = t_heap;
    CKeptLarge* place = nullptr;
    for (CKeptLarge& kept : heap.kept) {
        if (!kept.start) {
            place = &kept;
            break;
        }
        if ((kept.size_word & ~CUT) < (size_word & ~CUT) && (!place || kept.size_word < place->size_word))
            place = &kept;
    }
    if (!place) {
        drop_large(start, size_word);
        return;
    }
    if (place->start) drop_large(place->start, place->size_word);
    *place = {start, size_word};
}

// The largest class whose blocks, header included, fit in `room` bytes; 0
// when none does.
std::size_t largest_class_within(std::size_t room) {
    for (std::size_t size_class = MIDDLE_FIRST + MIDDLE_CLASSES; size_class-- > MIDDLE_FIRST;)
        if (middle_whole(size_class) <= room) return size_class;
    return room < HEADER + GRAIN ? 0 : std::min(CLASSES, (room - HEADER) / GRAIN);
}

// What is left ready of the piece, too small for the block asked for, goes
// onto the free lists in blocks of the largest sizes it holds: its pages are
// backed already, and would otherwise stay unused while new ones are taken.
void keep_rest(CThreadHeap& heap) {
    while (const std::size_t size_class = largest_class_within(static_cast<std::size_t>(heap.end - heap.next))) {
        auto* block = static_cast<CFreeBlock*>(with_header(heap.next, size_class));
        heap.next += size_class < MIDDLE_FIRST ? HEADER + size_class * GRAIN : middle_whole(size_class);
        block->next = heap.free[size_class];
        heap.free[size_class] = block;
    }
}

// A block cut from the piece, or from a new one when it is used up.
[[gnu::noinline]] void* cut_block(std::size_t size_class, std::size_t whole) {
    CThreadHeap& heap = t_heap;
    if (static_cast<std::size_t>(heap.end - heap.next) < whole && !ready_more(heap, whole)) {
        // What is left of the old piece is too small for this block; what
        // of it is ready goes to the free lists. A large block freed before
        // (the slabs of a unit's tokens, once the unit is compiled) serves in
        // place of a new piece: its memory is in use already, where a new
        // piece's first use costs the system a page to clear.
        keep_rest(heap);
        if (!cut_from_freed(heap, whole)) {
            if (void* piece = platform::allocate_large_pages(PIECE)) {
                heap.next = static_cast<unsigned char*>(piece);
                heap.end = heap.next;
                heap.piece_end = heap.next + PIECE;
                ready_more(heap, whole);
            } else {
                cut_from(heap, static_cast<unsigned char*>(from_c_heap(PIECE)), PIECE);
            }
        }
    }
    unsigned char* block = heap.next;
    heap.next += whole;
    return with_header(block, size_class);
}

// A block of a middle size or larger.
[[gnu::noinline]] void* allocate_larger(std::size_t size) {
    if (size > MIDDLE_LARGEST) return from_large_pages(size);
    const CMiddle middle = middle_class(size);
    CThreadHeap& heap = t_heap;
    if (CFreeBlock* block = heap.free[middle.size_class]) {
        heap.free[middle.size_class] = block->next;
        return block;
    }
    return cut_block(middle.size_class, middle.whole);
}

// Inline in every form of new: a small block from its free list, or cut
// from the piece, costs a few instructions and no call.
[[gnu::always_inline]] inline void* allocate(std::size_t size) {
    if (size > LARGEST) [[unlikely]]
        return allocate_larger(size);
    const std::size_t size_class = size == 0 ? 1 : (size + GRAIN - 1) / GRAIN;
    const std::size_t whole = HEADER + size_class * GRAIN;
    CThreadHeap& heap = t_heap;
    if (CFreeBlock* block = heap.free[size_class]) {
        heap.free[size_class] = block->next;
        return block;
    }
    if (static_cast<std::size_t>(heap.end - heap.next) < whole) [[unlikely]]
        return cut_block(size_class, whole);
    unsigned char* block = heap.next;
    heap.next += whole;
    return with_header(block, size_class);
}

// Every form of new comes here, so that every form of delete finds a
// header in front of the block, whichever form made it.
void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
    const std::size_t align = static_cast<std::size_t>(alignment);
    if (align <= GRAIN) return allocate(size);
    unsigned char* start = static_cast<unsigned char*>(from_c_heap(plus(size, HEADER + align)));
    const std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(start) + HEADER + align - 1) & ~(align - 1);
    unsigned char* block = start + (at - reinterpret_cast<std::uintptr_t>(start));
    *reinterpret_cast<std::size_t*>(block - HEADER) = ALIGNED;
    *reinterpret_cast<unsigned char**>(block - HEADER + sizeof(std::size_t)) = start;
    return block;
}

void* allocate_or_null(std::size_t size, std::align_val_t alignment) noexcept {
    try {
        return allocate_aligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

// A block of the C heap or of large pages of its own.
[[gnu::noinline]] void release_other(unsigned char* start, std::size_t size_class) {
    if (size_class == 0)
        release_whole(start);
    else
        std::free(*reinterpret_cast<unsigned char* const*>(start + sizeof(std::size_t)));
}

[[gnu::always_inline]] inline void release(void* block) {
    if (!block) return;
    unsigned char* start = static_cast<unsigned char*>(block) - HEADER;
    const std::size_t size_class = *reinterpret_cast<const std::size_t*>(start);
    if (!has_free_list(size_class)) [[unlikely]] {
        release_other(start, size_class);
        return;
    }
    CThreadHeap& heap = t_heap;
    auto* free_block = static_cast<CFreeBlock*>(block);
    free_block->next = heap.free[size_class];
    heap.free[size_class] = free_block;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The plain alignment needs no test of it: the small blocks of the code
// lines come this way.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate_or_null(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate_or_null(size, alignment);
}
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
