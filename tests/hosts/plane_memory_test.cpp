// The planes' memory: what the lines write stays while the plane's own thread touches the
// pages ahead of them and gives back those already read.
#include "scan/plane_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace quillon::host::test {
namespace {

TEST(PlaneMemory, LinesKeepTheirBytesWhileItsThreadWorks) {
    // Lines of an odd length, so that they straddle the pages and pieces the thread works in;
    // twice on the same memory object, as a batch scans page after page.
    constexpr std::size_t kLine = 30601, kLines = 1400;  // 42 MB
    PlaneMemory plane;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(plane.allocate(kLine * kLines));
        for (std::size_t y = 0; y < kLines; ++y)
            std::memset(plane.writable((y + 1) * kLine) + y * kLine, static_cast<int>(y * 7 + round + 1),
                        kLine);
        for (std::size_t y = 0; y < kLines; ++y) {
            const std::uint8_t* line = plane.data() + y * kLine;
            const auto value = static_cast<std::uint8_t>(y * 7 + round + 1);
            const std::uint8_t* wrong =
                std::find_if(line, line + kLine, [&](std::uint8_t b) { return b != value; });
            ASSERT_EQ(wrong, line + kLine)
                << "round " << round << ", line " << y << ", byte " << wrong - line;
            plane.consumed((y + 1) * kLine);
        }
    }
    plane.release();
    EXPECT_EQ(plane.data(), nullptr);
}

}  // namespace
}  // namespace quillon::host::test
