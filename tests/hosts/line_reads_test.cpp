// The lines one vScannerGetImage asks for: 512 KiB a call over the emulator's transport, which
// names no largest transfer.
#include "scan/line_reads.h"

#include <gtest/gtest.h>

namespace quillon::host::test {
namespace {

TEST(LineReads, HalfAMegabyteACallAtLeastOneLine) {
    struct Case {
        std::size_t lineBytes;
        std::uint32_t lines, perCall;
    };
    const Case cases[] = {
        {2550, 4050, 205},    // a 300-dpi grey line: 524288 / 2550
        {1000, 100, 100},     // the whole pass fits
        {524288, 10, 1},      // exactly one line
        {1 << 20, 10, 1},     // a line beyond the limit is still read, alone
        {0, 7, 7},            // no bytes: taken as one
        {1, 0xffff, 0xffff},  // the count's own limit
        {3, 0, 1},            // an empty pass still sizes one line
    };
    for (const Case& c : cases) EXPECT_EQ(linesPerCall(c.lineBytes, c.lines), c.perCall) << c.lineBytes;
}

}  // namespace
}  // namespace quillon::host::test
