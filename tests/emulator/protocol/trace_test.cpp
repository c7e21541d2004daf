// The command trace: one line per command with time, number, name, bytes, fields, data and result.
#include <gtest/gtest.h>

#include <sstream>

#include "device_fixture.h"

namespace talvex::test {
namespace {

// A newline at the end of the text adds no empty entry, so the size is the number of trace lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class Trace : public DeviceTest {};

TEST_F(Trace, ReadsLikeABusAnalyser) {
    // The warm-up answers the first TEST UNIT READY with busy, but it still counts as an arrival,
    // so the rule for occurrence 2 strikes the next one.
    powerOn("warmup-ms=1000; data-ready-ms=0; fault=TEST_UNIT_READY@2:check=83,01,00");
    run({0x00, 0, 0, 0, 0, 0});
    clock.advanceUs(1'000'000);
    run({0x00, 0, 0, 0, 0, 0});
    run({0x03, 0, 0, 0, 4, 0}, {}, 4);
    run({0x12, 0, 0, 0, 0x60, 0}, {}, 96);
    // startScan sends MODE SELECT, SET WINDOW and SCAN, which become commands 5 to 7 in the trace.
    startScan(0x41, modePage(), 99, 1);
    read(2, 200);
    // The two lines of the pass are already read, so this READ ends in a check condition and shows
    // how the trace explains a sense.
    run({0x08, 0, 0, 0, 1, 0}, {}, 100);

    const auto t = lines(trace->text());
    // Two power-on lines and nine commands make 11. The check has to be fatal because the entries
    // are indexed up to 10 below.
    ASSERT_EQ(t.size(), 11u) << trace->text();
    EXPECT_EQ(t[0], "     0.000  power on: model 0x50, 300 dpi, simulated time, built-in test chart");
    EXPECT_EQ(t[1], "            fault armed: TEST_UNIT_READY@2:check=83,01,00");
    EXPECT_EQ(t[2], "     0.000  #1     TEST_UNIT_READY    00 00 00 00 00 00  warming up  -> busy");
    EXPECT_EQ(t[3],
              "     1.000  #2     TEST_UNIT_READY    00 00 00 00 00 00  -> check 83 01 00  "
              "[fault TEST_UNIT_READY@2:check=83,01,00]");
    EXPECT_EQ(t[4],
              "     1.000  #3     REQUEST_SENSE      03 00 00 00 04 00  allocation 4; sense 83 01 00  "
              "| in 4: 83 01 00 00  -> good");
    // Finding the text at position 0 with rfind is a test for a prefix. The line is checked in two
    // parts, which leaves the middle of it open.
    EXPECT_EQ(
        t[5].rfind("     1.000  #4     INQUIRY            12 00 00 00 60 00  allocation 96; model 0x50  ", 0),
        0u)
        << t[5];
    EXPECT_NE(t[5].find("| in 96: 06 00 02 02 5b 00 00 00 45 4d 55 4c 41 54 45 44 ...  -> good"),
              std::string::npos);
    // The decoded fields can be followed in the dump: 64 is 100%, 00 and ff are the outer levels
    // with 80 between them, and d2 0f is 0x0FD2 = 4050.
    EXPECT_EQ(t[6],
              "     1.000  #5     MODE_SELECT        15 00 00 00 0b 00  300 dpi (100%), c 7, a 7, halftone "
              "5, page 1, "
              "levels 0/128/255, height 4050  | out 11: 8b 64 07 07 05 01 00 ff d2 0f 80  -> good");
    // The dump carries 63 00 and 01 00, which is 99 and 1, while the decoded text shows the real
    // size of 100 x 2.
    EXPECT_EQ(
        t[7],
        "     1.000  #6     SET_WINDOW         04 00 00 00 09 00  mode 0x08, left 0, top 0, 100 x 2 pixels  "
        "| out 9: 08 00 00 00 00 63 00 01 00  -> good");
    EXPECT_EQ(t[8],
              "     1.000  #7     SCAN               1b 00 00 00 41 00  start: monochrome, grey 8-bit, 300 x "
              "300 dpi, "
              "100 x 2, line 100 bytes  -> good");
    // Only fragments of the two READ lines are compared, so their time stamps and the full data
    // dump are not fixed by this test.
    EXPECT_NE(t[9].find("READ               08 00 00 00 02 00  2 lines from line 0 of 2  | in 200: ff ff"),
              std::string::npos)
        << t[9];
    EXPECT_NE(t[9].find("-> good (0.003 s)"), std::string::npos) << t[9];
    EXPECT_NE(t[10].find("-> check 82 40 00 (read past the end of the scan data)"), std::string::npos)
        << t[10];
    EXPECT_NE(t[10].find("1 lines asked, 0 of 2 left"), std::string::npos) << t[10];
}

}  // namespace
}  // namespace talvex::test
