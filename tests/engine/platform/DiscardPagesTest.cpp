// Discarding many scattered page ranges at once: every whole page inside a range leaves
// memory and reads as zeros after; a page only partly inside a range, and every page
// outside the ranges, keeps its bytes. More ranges than one system call takes are all done.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "engine/platform/System.h"

namespace DiscardPagesTestFile {
namespace {

bool Resident(const unsigned char* page, size_t size) {
    unsigned char in = 0;
    EXPECT_EQ(::mincore(const_cast<unsigned char*>(page), size, &in), 0);
    return (in & 1) != 0;
}

TEST(DiscardPageRanges, WholePagesInsideRangesGoAndEverythingElseStays) {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    constexpr size_t kPages = 3000;
    auto* memory = static_cast<unsigned char*>(Platform::AllocateZeroedPages(kPages * page));
    ASSERT_NE(memory, nullptr);
    for (size_t p = 0; p < kPages; ++p) std::memset(memory + p * page, static_cast<int>(p % 250 + 1), page);

    // Every other page alone (1,400 ranges, past one call's list), then a range of three
    // pages, one that starts inside a page (only the page after is whole) and an empty one.
    std::vector<Platform::PageRange> ranges;
    std::vector<bool> gone(kPages, false);
    for (size_t p = 0; p < 2800; p += 2) {
        ranges.push_back({memory + p * page, page});
        gone[p] = true;
    }
    ranges.push_back({memory + 2850 * page, 3 * page});
    gone[2850] = gone[2851] = gone[2852] = true;
    ranges.push_back({memory + 2900 * page + 1, 2 * page - 1});
    gone[2901] = true;
    ranges.push_back({memory + 2950 * page, 0});
    Platform::DiscardPageRanges(ranges.data(), ranges.size());

    size_t wrong = 0;
    for (size_t p = 0; p < kPages; ++p) {
        const unsigned char* at = memory + p * page;
        if (gone[p] == Resident(at, page)) ++wrong;
        const unsigned char expected = gone[p] ? 0 : static_cast<unsigned char>(p % 250 + 1);
        if (at[0] != expected || at[page - 1] != expected) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
    Platform::FreeZeroedPages(memory, kPages * page);
}

}  // namespace
}  // namespace DiscardPagesTestFile
