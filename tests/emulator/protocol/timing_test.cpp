// Warm-up, data-ready delay, line pacing and time limits, on simulated time.
#include <gtest/gtest.h>

#include "device_fixture.h"

namespace talvex::test {
namespace {

// Time here moves only when a test advances the clock or a READ waits for its lines, so exact
// comparisons are possible.
class Timing : public DeviceTest {
protected:
    static constexpr std::uint64_t kMs = 1000;
    Reply testUnitReady() { return run({0x00, 0, 0, 0, 0, 0}); }
};

TEST_F(Timing, WarmUpAnswersBusyUntilItsEnd) {
    powerOn("warmup-ms=3000");
    EXPECT_EQ(testUnitReady().result, 3u);
    EXPECT_EQ(run({0x12, 0, 0, 0, 0x60, 0}, {}, 96).result, 0u) << "inquiry works while warming up";
    EXPECT_EQ(modeSelect(modePage()), 3u);
    // At 2999 ms the device is still busy and at exactly 3000 ms it is ready, so the end of the
    // warm-up does not belong to it.
    clock.advanceUs(2999 * kMs);
    EXPECT_EQ(testUnitReady().result, 3u);
    clock.advanceUs(1 * kMs);
    EXPECT_EQ(testUnitReady().result, 0u);
}

TEST_F(Timing, WarmUpCanAnswerNotReady) {
    powerOn("warmup-ms=3000; warmup-answer=not-ready");
    EXPECT_EQ(testUnitReady().result, 1u);
    EXPECT_EQ(sense(), (Bytes{0x81, 0x01, 0x00}));
}

TEST_F(Timing, DataAreReadyAfterTheirDelay) {
    powerOn("warmup-ms=0; data-ready-ms=1200");
    startScan(0x41);
    EXPECT_EQ(dataStatus()[0], 1u);
    // Before the delay is over a READ is refused at once instead of waiting. It must not move the
    // clock either, or the status at 1199 ms would already be ready.
    EXPECT_EQ(read(1, 2550).result, 1u);
    EXPECT_EQ(sense(), (Bytes{0x81, 0x02, 0x00}));
    clock.advanceUs(1199 * kMs);
    EXPECT_EQ(dataStatus()[0], 1u);
    clock.advanceUs(1 * kMs);
    EXPECT_EQ(dataStatus()[0], 0u);
    EXPECT_EQ(read(1, 2550).result, 0u);
}

TEST_F(Timing, LinesArriveAtTheHeadsPace) {
    powerOn("warmup-ms=0; data-ready-ms=100; line-us=2000");
    startScan(0x41);
    const std::uint64_t started = clock.nowUs();
    clock.advanceUs(100 * kMs);
    EXPECT_EQ(read(10, 10 * 2550).result, 0u);
    // The first line is due one line time after the delay, so ten lines end at 100 + 10 x 2 = 120
    // ms and the next five at 130 ms.
    EXPECT_EQ(clock.nowUs() - started, 100 * kMs + 10 * 2 * kMs) << "a READ waits for its lines";
    EXPECT_EQ(read(5, 5 * 2550).result, 0u);
    EXPECT_EQ(clock.nowUs() - started, 100 * kMs + 15 * 2 * kMs);
    // In 1000 ms at 2 ms a line the head covers 500 lines, more than the 100 asked for next.
    clock.advanceUs(1000 * kMs);
    const std::uint64_t before = clock.nowUs();
    EXPECT_EQ(read(100, 100 * 2550).result, 0u);
    EXPECT_EQ(clock.nowUs(), before) << "lines scanned meanwhile are there at once";
}

TEST_F(Timing, AReadBeyondItsTimeLimitFailsInTheTransport) {
    powerOn("warmup-ms=0; data-ready-ms=0; line-us=1000000");
    startScan(0x41);
    const std::uint64_t before = clock.nowUs();
    EXPECT_EQ(read(31, 31 * 2550).result, 2u);  // 31 s of lines, 30 s allowed
    EXPECT_EQ(clock.nowUs() - before, 30000 * kMs);
    // The failed READ must not use up its lines. These are the same 31, of which one more second
    // completes the last; the 31 after them would need 32 s more and fail again.
    EXPECT_EQ(read(31, 31 * 2550).result, 0u) << "the lines were scanned meanwhile";
}

}  // namespace
}  // namespace talvex::test
