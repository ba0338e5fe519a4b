// Page buffers: fresh pages read as zero, and giving back the front keeps the rest intact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <utility>

#include "platform/memory.h"

namespace {

using platform::PageBuffer;

unsigned char Pattern(std::size_t at) { return static_cast<unsigned char>(at * 131 + 7); }

TEST(PageBuffer, GivesBackItsFrontWhileTheRestStaysAsWritten) {
    constexpr std::size_t kSize = (1u << 20) + 100;  // not a whole number of pages
    PageBuffer buffer;
    ASSERT_TRUE(buffer.Allocate(kSize));
    ASSERT_NE(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Size(), kSize);
    std::size_t nonZero = 0;
    for (std::size_t at = 0; at < kSize; ++at) nonZero += buffer.Data()[at] != 0;
    EXPECT_EQ(nonZero, 0u);
    for (std::size_t at = 0; at < kSize; ++at) buffer.Data()[at] = Pattern(at);

    // Offsets inside a page, on a page's start, going back (nothing happens), and past the end.
    std::size_t furthest = 0;
    for (const std::size_t before : {std::size_t{5000}, std::size_t{65536}, std::size_t{4096}, kSize / 2 + 3}) {
        buffer.ReleaseBefore(before);
        furthest = std::max(furthest, before);
        std::size_t wrong = 0;
        for (std::size_t at = furthest; at < kSize; ++at) wrong += buffer.Data()[at] != Pattern(at);
        EXPECT_EQ(wrong, 0u) << "after giving back what lies before " << before;
    }
    buffer.ReleaseBefore(kSize + 1);

    PageBuffer moved(std::move(buffer));
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(moved.Size(), kSize);
    ASSERT_TRUE(moved.Allocate(10));  // a second buffer in place of the first
    EXPECT_EQ(moved.Data()[9], 0);
}

TEST(PageBuffer, AnEmptyBufferHoldsNothing) {
    PageBuffer buffer;
    EXPECT_TRUE(buffer.Allocate(0));
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Size(), 0u);
    buffer.ReleaseBefore(100);
}

}  // namespace
