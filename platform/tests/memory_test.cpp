// Large-page blocks for a program's own heap.
#include "platform/memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// Pages readied ahead of use are backed at once, and no others, and keep
// what was written to them; a range that starts or ends inside a page readies
// that whole page. Where the system offers no such call the pages stay as they
// were.
TEST(LargePages, PreparedPagesAreBackedAndKeepTheirBytes) {
    const std::size_t size = platform::LARGE_PAGE_BYTES;
    auto* block = static_cast<unsigned char*>(platform::allocate_large_pages(size));
    ASSERT_NE(block, nullptr);
    // In small pages, so that each page is backed (or not) on its own, and
    // none yet (the C heap may hand out memory used before).
    ASSERT_EQ(::madvise(block, size, MADV_NOHUGEPAGE), 0);
    ASSERT_EQ(::madvise(block, size, MADV_DONTNEED), 0);
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t written = 3 * page + 100;
    std::memset(block, 0x5A, written);
    // From inside the third page to inside the eleventh.
    const std::size_t from = 2 * page + 50, to = 10 * page + 7;
    if (!platform::prepare_pages(block + from, to - from)) {
        std::free(block);
        GTEST_SKIP() << "the system backs no pages ahead of use";
    }
    EXPECT_TRUE(platform::prepare_pages(block + to, 0));
    std::vector<unsigned char> resident(size / page);
    ASSERT_EQ(::mincore(block, size, resident.data()), 0);
    for (std::size_t p = 0; p < resident.size(); ++p) EXPECT_EQ(resident[p] & 1, p <= 10 ? 1 : 0) << p;
    for (std::size_t i = 0; i < written; ++i) ASSERT_EQ(block[i], 0x5A) << i;
    for (std::size_t i = written; i < 11 * page; ++i) ASSERT_EQ(block[i], 0) << i;
    std::free(block);
}

}  // namespace
