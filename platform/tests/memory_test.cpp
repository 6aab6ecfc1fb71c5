// Large-page blocks for a program's own heap.
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

TEST(LargePages, BlocksAreAlignedWholeAndWritable) {
    for (std::size_t pages : {1u, 2u}) {
        SCOPED_TRACE(pages);
        const std::size_t size = pages * platform::LARGE_PAGE_BYTES;
        auto* block = static_cast<unsigned char*>(platform::allocate_large_pages(size));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % platform::LARGE_PAGE_BYTES, 0u);
        std::memset(block, 0xA5, size);
        EXPECT_EQ(block[0], 0xA5);
        EXPECT_EQ(block[size - 1], 0xA5);
        std::free(block);
    }
}

}  // namespace
