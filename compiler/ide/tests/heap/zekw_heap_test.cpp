// zekw's own heap, linked into this test program alone as it is into zekw:
// every form of new and delete the program can call, through one another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "platform/memory.h"

namespace {

bool aligned_to(const void* block, std::size_t alignment) {
    return reinterpret_cast<std::uintptr_t>(block) % alignment == 0;
}

// A size the compiler cannot see, so that it does not warn of the sizes the
// tests ask for on purpose.
std::size_t unknown_to_the_compiler(std::size_t size) {
    volatile std::size_t hidden = size;
    return hidden;
}

// The whole block can be written: a block too small for its size shows
// under the C heap's own checks or as a neighbour overwritten.
void fill(void* block, std::size_t size) { std::memset(block, 0xA5, size); }

TEST(ZekwHeap, EveryBlockKeepsThePlainAlignmentAndItsWholeSize) {
    std::vector<std::pair<void*, std::size_t>> blocks;
    for (std::size_t size = 0; size <= 1100; size += 7) {
        void* block = ::operator new(size);
        EXPECT_TRUE(aligned_to(block, alignof(std::max_align_t))) << size;
        fill(block, size);
        blocks.emplace_back(block, size);
    }
    for (auto [block, size] : blocks) ::operator delete(block, size);
}

// Blocks above the small sizes (the slabs and vectors of a compile) up to
// several large pages: each holds its whole size, none overlaps another, and
// a freed one serves the next request of its size.
TEST(ZekwHeap, LargerBlocksAreWholeApartAndUsedAgain) {
    std::vector<std::pair<unsigned char*, std::size_t>> blocks;
    for (std::size_t size = 500; size <= 5u * 1024 * 1024; size += size / 3 + 1) {
        for (std::size_t near : {size - 1, size, size + 1}) {
            auto* block = static_cast<unsigned char*>(::operator new(near));
            EXPECT_TRUE(aligned_to(block, alignof(std::max_align_t))) << near;
            fill(block, near);
            blocks.emplace_back(block, near);
        }
    }
    std::vector<std::pair<unsigned char*, std::size_t>> by_address = blocks;
    std::sort(by_address.begin(), by_address.end());
    for (std::size_t i = 1; i < by_address.size(); ++i)
        EXPECT_LE(by_address[i - 1].first + by_address[i - 1].second, by_address[i].first) << by_address[i].second;
    for (auto [block, size] : blocks) ::operator delete(block, size);

    for (std::size_t size : {600u, 4000u, 65536u, 300000u}) {
        void* first = ::operator new(size);
        ::operator delete(first);
        void* second = ::operator new(size - 8);
        EXPECT_EQ(first, second) << size;
        fill(second, size - 8);
        ::operator delete(second);
    }
}

// The tests of what serves which request run on a thread of their own,
// whose heap starts empty whatever the tests before left.

// A large block freed is kept, and serves the next large block that fits in
// it.
TEST(ZekwHeap, AFreedLargeBlockServesTheNextLargeOne) {
    std::thread([] {
        const std::size_t size = 3u * 1024 * 1024;
        auto* first = static_cast<unsigned char*>(::operator new(size));
        fill(first, size);
        ::operator delete(first);
        auto* second = static_cast<unsigned char*>(::operator new(size - 1024 * 1024));
        EXPECT_EQ(first, second);
        fill(second, size - 1024 * 1024);
        auto* third = static_cast<unsigned char*>(::operator new(size));
        EXPECT_NE(first, third);
        fill(third, size);
        ::operator delete(third);
        ::operator delete(second);
    }).join();
}

// A large block that the rest of the piece holds is cut from it.
TEST(ZekwHeap, ALargeBlockIsCutFromTheRestOfThePiece) {
    std::thread([] {
        auto* small = static_cast<unsigned char*>(::operator new(64));
        const std::size_t size = 600 * 1024;
        auto* large = static_cast<unsigned char*>(::operator new(size));
        EXPECT_GT(large, small);
        EXPECT_LT(large, small + 2 * 1024 * 1024);
        fill(large, size);
        ::operator delete(large);
        ::operator delete(small);
    }).join();
}

// Once the piece that small blocks are cut from runs out, a large middle
// block freed before (a slab) is cut up before a new piece is taken.
TEST(ZekwHeap, SmallBlocksAreCutFromAFreedSlab) {
    std::thread([] {
        const std::size_t slab = 256 * 1024;
        std::vector<unsigned char*> slabs;
        for (int i = 0; i < 4; ++i) slabs.push_back(static_cast<unsigned char*>(::operator new(slab)));
        for (unsigned char* block : slabs) ::operator delete(block);
        // Small blocks for more than the rest of the piece: one of them must
        // come from a freed slab.
        std::vector<void*> small;
        bool in_slab = false;
        for (std::size_t taken = 0; taken < 3u * 1024 * 1024 && !in_slab; taken += 64) {
            auto* block = static_cast<unsigned char*>(::operator new(48));
            small.push_back(block);
            for (unsigned char* s : slabs)
                if (block >= s && block < s + slab) in_slab = true;
        }
        EXPECT_TRUE(in_slab);
        for (void* block : small) ::operator delete(block);
    }).join();
}

// When the rest of a piece is too small for the block asked for, it is not
// left unused: smaller blocks are cut from it later, though the block asked
// for came from another piece.
TEST(ZekwHeap, TheRestOfAPieceServesSmallerBlocks) {
    std::thread([] {
        const std::size_t piece = platform::LARGE_PAGE_BYTES;
        void* first = ::operator new(48);
        const std::uintptr_t piece_start = reinterpret_cast<std::uintptr_t>(first) & ~std::uintptr_t{piece - 1};
        const std::uintptr_t piece_end = piece_start + piece;
        // Slabs until one is not cut from the piece: its rest then starts
        // after the last one that was.
        const std::size_t slab = 64 * 1024;
        std::vector<void*> blocks;
        std::uintptr_t rest = piece_start;
        for (;;) {
            void* block = ::operator new(slab);
            fill(block, slab);
            blocks.push_back(block);
            const auto at = reinterpret_cast<std::uintptr_t>(block);
            if (at < piece_start || at >= piece_end) break;
            rest = at + slab;
        }
        ASSERT_GT(rest, piece_start);
        // Blocks of every size the rest can hold, each class at least once.
        bool in_rest = false;
        for (std::size_t size = 16; size < piece_end - rest; size += std::max<std::size_t>(16, size / 16)) {
            void* block = ::operator new(size);
            fill(block, size);
            blocks.push_back(block);
            const auto at = reinterpret_cast<std::uintptr_t>(block);
            if (at >= rest && at < piece_end) in_rest = true;
        }
        EXPECT_TRUE(in_rest);
        for (void* block : blocks) ::operator delete(block);
        ::operator delete(first);
    }).join();
}

TEST(ZekwHeap, AFreedSmallBlockIsUsedAgain) {
    void* first = ::operator new(40);
    ::operator delete(first);
    void* second = ::operator new(40);
    EXPECT_EQ(first, second);
    ::operator delete(second);
}

// Over-aligned types get the alignment they ask for, and whichever delete
// meets such a block (the compiler's or a plain one by mistake) gives it back
// to where it came from.
TEST(ZekwHeap, AlignedBlocksMeetEveryFormOfDelete) {
    for (std::size_t alignment : {8u, 16u, 32u, 64u, 256u, 4096u}) {
        for (std::size_t size : {1u, 24u, 100u, 600u, 5000u}) {
            SCOPED_TRACE(testing::Message() << alignment << " " << size);
            const std::align_val_t align{alignment};
            void* blocks[8] = {
                ::operator new(size, align),
                ::operator new[](size, align),
                ::operator new(size, align, std::nothrow),
                ::operator new[](size, align, std::nothrow),
                ::operator new(size, align),
                ::operator new(size, align),
                ::operator new(size),
                ::operator new[](size),
            };
            for (std::size_t i = 0; i < 8; ++i) {
                ASSERT_NE(blocks[i], nullptr);
                // The last two are plain blocks.
                EXPECT_TRUE(aligned_to(blocks[i], i < 6 ? alignment : alignof(std::max_align_t))) << i;
                fill(blocks[i], size);
            }
            ::operator delete(blocks[0], align);
            ::operator delete[](blocks[1], size, align);
            ::operator delete(blocks[2], align, std::nothrow);
            ::operator delete[](blocks[3], align, std::nothrow);
            ::operator delete(blocks[4]);
            ::operator delete[](blocks[5], size);
            ::operator delete(blocks[6], align);
            ::operator delete[](blocks[7], size, align);
        }
    }
    struct alignas(128) COverAligned {
        unsigned char bytes[200];
    };
    auto* one = new COverAligned;
    auto* many = new COverAligned[3];
    EXPECT_TRUE(aligned_to(one, 128));
    EXPECT_TRUE(aligned_to(many, 128));
    delete one;
    delete[] many;
}

// A size that the block's bookkeeping would carry past the largest number
// is refused, never served by a block too small for it.
TEST(ZekwHeap, SizesNearTheLargestNumberAreRefused) {
    for (std::size_t size : {SIZE_MAX, SIZE_MAX - 1, SIZE_MAX - 8, SIZE_MAX - 15, SIZE_MAX / 2}) {
        SCOPED_TRACE(size);
        size = unknown_to_the_compiler(size);
        EXPECT_THROW(static_cast<void>(::operator new(size)), std::bad_alloc);
        EXPECT_THROW(static_cast<void>(::operator new[](size)), std::bad_alloc);
        EXPECT_THROW(static_cast<void>(::operator new (size, std::align_val_t{64})), std::bad_alloc);
        EXPECT_EQ(::operator new(size, std::nothrow), nullptr);
        EXPECT_EQ(::operator new[](size, std::nothrow), nullptr);
        EXPECT_EQ(::operator new (size, std::align_val_t{4096}, std::nothrow), nullptr);
    }
}

// The new-handler is asked until it gives up; nothrow new asks it too.
TEST(ZekwHeap, AFailedRequestAsksTheNewHandlerFirst) {
    static int asked;
    const auto give_up = [] {
        ++asked;
        std::set_new_handler(nullptr);
    };
    const std::size_t size = unknown_to_the_compiler(SIZE_MAX - 8);
    for (bool nothrow : {false, true}) {
        asked = 0;
        std::set_new_handler(give_up);
        if (nothrow)
            EXPECT_EQ(::operator new(size, std::nothrow), nullptr);
        else
            EXPECT_THROW(static_cast<void>(::operator new(size)), std::bad_alloc);
        EXPECT_EQ(asked, 1);
    }
    std::set_new_handler(nullptr);
}

// A block freed by another thread than the one that made it joins the
// freeing thread's lists, and is whole there.
TEST(ZekwHeap, BlocksFreedOnAnotherThreadServeThatThread) {
    std::vector<void*> made;
    std::thread maker([&] {
        for (int i = 0; i < 1000; ++i) {
            made.push_back(::operator new(48));
            fill(made.back(), 48);
        }
    });
    maker.join();
    const std::vector<void*> freed = made;
    std::thread freer([&] {
        for (void* block : made) ::operator delete(block);
        for (int i = 0; i < 1000; ++i) {
            void* block = ::operator new(48);
            fill(block, 48);
            made[static_cast<std::size_t>(i)] = block;
        }
    });
    freer.join();
    // The freeing thread's new blocks are the very blocks it freed.
    std::vector<void*> served = made;
    std::sort(served.begin(), served.end());
    std::vector<void*> expected = freed;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(served, expected);
    for (void* block : made) ::operator delete(block);
}

}  // namespace
