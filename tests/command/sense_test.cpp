/*
 * Checks how sense bytes become status codes. A table of cases drives decodeSense on its own; the
 * InterpretSense tests then go through interpretSense, which fetches the bytes with REQUEST SENSE
 * and decodes them. The latter also cover a fetch that fails, where bytes left in the shared
 * exchange buffer must not be taken for an answer.
 */
#include "command/sense.h"

#include <gtest/gtest.h>

#include "command/command_table.h"
#include "command/executor.h"
#include "common/step_result.h"
#include "driver_fixture.h"

namespace quillon::test {
namespace {

// The three bytes are passed to decodeSense in this order; code is the status expected for them.
struct SenseCase {
    std::uint8_t bytes[3];
    std::int32_t code;
};

class SenseTable : public ::testing::TestWithParam<SenseCase> {};

TEST_P(SenseTable, DecodesTheFirstTestThatHolds) {
    const SenseCase& c = GetParam();
    EXPECT_EQ(decodeSense(c.bytes[0], c.bytes[1], c.bytes[2]), c.code);
}

// The first byte selects the class: 0x81 leads to the -100s, 0x82 to the -200s, and so on, with -2
// to -5 when no bit of the class matches and -6 for an unknown first byte. Rows with several bits
// set fix the order of the tests: 0x82 with 0x03 gives -200, not -201, so bit 0 is tested before
// bit 1, and 0x83 with 0x80, 0x01 gives -307, not -308, so the second byte comes before the third.
INSTANTIATE_TEST_SUITE_P(
    Rows, SenseTable,
    ::testing::Values(
        SenseCase{{0x80, 0xFF, 0xFF}, -1}, SenseCase{{0x81, 0x01, 0}, -100}, SenseCase{{0x81, 0x02, 0}, -101},
        SenseCase{{0x81, 0x00, 0xFF}, -2}, SenseCase{{0x82, 0x03, 0}, -200}, SenseCase{{0x82, 0x02, 0}, -201},
        SenseCase{{0x82, 0x04, 0}, -202}, SenseCase{{0x82, 0x10, 0}, -203}, SenseCase{{0x82, 0x20, 0}, -204},
        SenseCase{{0x82, 0x40, 0}, -205}, SenseCase{{0x82, 0x80, 0}, -206},
        SenseCase{{0x82, 0x08, 0x01}, -207}, SenseCase{{0x82, 0x08, 0}, -3}, SenseCase{{0x83, 0x01, 0}, -300},
        SenseCase{{0x83, 0x08, 0}, -303}, SenseCase{{0x83, 0x80, 0x01}, -307},
        SenseCase{{0x83, 0x00, 0x01}, -308}, SenseCase{{0x83, 0x00, 0x02}, -309},
        SenseCase{{0x83, 0x00, 0x04}, -310}, SenseCase{{0x83, 0x00, 0x08}, -311},
        SenseCase{{0x83, 0x00, 0x30}, -312}, SenseCase{{0x83, 0x00, 0xE0}, -4},
        SenseCase{{0x84, 0x01, 0}, -400}, SenseCase{{0x84, 0x06, 0}, -401}, SenseCase{{0x84, 0xFA, 0xFF}, -5},
        SenseCase{{0x70, 0x01, 0}, -6}, SenseCase{{0x85, 0x01, 0}, -6}, SenseCase{{0x00, 0, 0}, -6},
        SenseCase{{0xFF, 0xFF, 0xFF}, -6}));

class InterpretSense : public DriverTest {};

TEST_F(InterpretSense, SendsRequestSenseForFourBytesAndDecodesWhatStands) {
    // Must not reach the scanner: the request only reads, so the recorded out length has to be 0.
    exchangePair.out.length = 99;  // left over from an earlier command
    transport.queue(OP_REQUEST_SENSE, {0, senseData(0x82, 0x03)});
    EXPECT_EQ(interpretSense(), -200);
    ASSERT_EQ(transport.commands.size(), 1u);
    EXPECT_EQ(transport.commands[0].bytes, (std::vector<std::uint8_t>{0x03, 0, 0, 0, 0x04, 0}));
    EXPECT_EQ(transport.commands[0].inLength, 4u);
    EXPECT_EQ(transport.commands[0].outLength, 0u);
}

// A request that fails reports its own failure; the bytes an earlier command left in the
// exchange buffer (here a class 0x84 sense) are never decoded as the scanner's.
TEST_F(InterpretSense, AFailedRequestReportsItsFailureNotStaleBytes) {
    // A non-zero busyAnswers replaces reply: that many busy answers are queued instead.
    struct Case {
        const char* name;
        Reply reply;
        int busyAnswers;
        std::int32_t status;
    };
    const Case cases[] = {
        {"check condition on REQUEST SENSE", {1, {}}, 0, -6},
        {"transport failure", {2, {}}, 0, STATUS_TRANSPORT_FAILURE},
        {"busy until the executor gives up", {}, static_cast<int>(kBusyRetryLimit) + 1, STATUS_BUSY_TIMEOUT},
        {"another result of the transport", {7, {}}, 0, 7},
        {"completed with no bytes moved", {0, {}}, 0, -6},
        {"completed with the sense", {0, senseData(0x81, 0x02)}, 0, -101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Commands pile up across cases; clearing them lets the count at the end of the loop apply
        // to this case alone.
        transport.commands.clear();
        // These bytes would decode to -400. No case expects that code, so a decode of stale data
        // shows up at once.
        exchangeBuffer[0] = 0x84;
        exchangeBuffer[1] = 0x01;
        if (c.busyAnswers != 0)
            transport.queueRepeated(OP_REQUEST_SENSE, {3, {}}, c.busyAnswers);
        else
            transport.queue(OP_REQUEST_SENSE, c.reply);
        EXPECT_EQ(interpretSense(), c.status);
        // A check condition on REQUEST SENSE itself must not trigger another REQUEST SENSE; only
        // busy answers lead to more commands.
        EXPECT_EQ(transport.commands.size(), static_cast<std::size_t>(c.busyAnswers != 0 ? c.busyAnswers : 1))
            << "no second fetch";
    }
}

}  // namespace
}  // namespace quillon::test
