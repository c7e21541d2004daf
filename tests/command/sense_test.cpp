#include "command/sense.h"

#include <gtest/gtest.h>

#include <ostream>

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

// Failures name the sense bytes and the code expected.
void PrintTo(const SenseCase& c, std::ostream* os) {
    *os << std::hex << std::showbase << int{c.bytes[0]} << ' ' << int{c.bytes[1]} << ' ' << int{c.bytes[2]}
        << std::dec << " -> " << c.code;
}

class SenseTable : public ::testing::TestWithParam<SenseCase> {};

TEST_P(SenseTable, DecodesTheFirstTestThatHolds) {
    const SenseCase& c = GetParam();
    EXPECT_EQ(decodeSense(c.bytes[0], c.bytes[1], c.bytes[2]), c.code);
}

// Each row on its own, the fallbacks, and bits the table does not test.
INSTANTIATE_TEST_SUITE_P(
    Rows, SenseTable,
    ::testing::Values(
        SenseCase{{0x80, 0xFF, 0xFF}, SENSE_80}, SenseCase{{0x81, 0x01, 0}, SENSE_81_B1_01},
        SenseCase{{0x81, 0x02, 0}, SENSE_81_B1_02}, SenseCase{{0x81, 0x00, 0xFF}, SENSE_81},
        SenseCase{{0x82, 0x01, 0}, SENSE_82_B1_01}, SenseCase{{0x82, 0x02, 0}, SENSE_82_B1_02},
        SenseCase{{0x82, 0x04, 0}, SENSE_82_B1_04}, SenseCase{{0x82, 0x10, 0}, SENSE_82_B1_10},
        SenseCase{{0x82, 0x20, 0}, SENSE_82_B1_20}, SenseCase{{0x82, 0x40, 0}, SENSE_82_B1_40},
        SenseCase{{0x82, 0x80, 0}, SENSE_82_B1_80}, SenseCase{{0x82, 0x08, 0x01}, SENSE_82_B2_01},
        SenseCase{{0x82, 0x08, 0}, SENSE_82}, SenseCase{{0x83, 0x01, 0}, SENSE_83_B1_01},
        SenseCase{{0x83, 0x08, 0}, SENSE_83_B1_08}, SenseCase{{0x83, 0x00, 0x01}, SENSE_83_B2_01},
        SenseCase{{0x83, 0x00, 0x02}, SENSE_83_B2_02}, SenseCase{{0x83, 0x00, 0x04}, SENSE_83_B2_04},
        SenseCase{{0x83, 0x00, 0x08}, SENSE_83_B2_08}, SenseCase{{0x83, 0x00, 0x30}, SENSE_83_B2_10},
        SenseCase{{0x83, 0x00, 0xE0}, SENSE_83}, SenseCase{{0x84, 0x01, 0}, SENSE_84_B1_01},
        SenseCase{{0x84, 0x06, 0}, SENSE_84_B1_04}, SenseCase{{0x84, 0xFA, 0xFF}, SENSE_84},
        SenseCase{{0x70, 0x01, 0}, SENSE_UNKNOWN_CLASS}, SenseCase{{0x85, 0x01, 0}, SENSE_UNKNOWN_CLASS},
        SenseCase{{0x00, 0, 0}, SENSE_UNKNOWN_CLASS}, SenseCase{{0xFF, 0xFF, 0xFF}, SENSE_UNKNOWN_CLASS}));

// The order within each group: row k's bit set together with the bits of every row after it
// (and the bits no row tests) gives row k's code. Were two rows i < j of a group swapped, the
// case of row i would give j's code, so every swap fails here.
INSTANTIATE_TEST_SUITE_P(
    Order, SenseTable,
    ::testing::Values(
        SenseCase{{0x81, 0x03, 0xFF}, SENSE_81_B1_01}, SenseCase{{0x81, 0x02, 0xFF}, SENSE_81_B1_02},
        SenseCase{{0x82, 0xFF, 0x01}, SENSE_82_B1_01}, SenseCase{{0x82, 0xFE, 0x01}, SENSE_82_B1_02},
        SenseCase{{0x82, 0xFC, 0x01}, SENSE_82_B1_04}, SenseCase{{0x82, 0xF8, 0x01}, SENSE_82_B1_10},
        SenseCase{{0x82, 0xE8, 0x01}, SENSE_82_B1_20}, SenseCase{{0x82, 0xC8, 0x01}, SENSE_82_B1_40},
        SenseCase{{0x82, 0x88, 0x01}, SENSE_82_B1_80}, SenseCase{{0x82, 0x08, 0xFF}, SENSE_82_B2_01},
        SenseCase{{0x83, 0xFF, 0xFF}, SENSE_83_B1_01}, SenseCase{{0x83, 0xFE, 0xFF}, SENSE_83_B1_02},
        SenseCase{{0x83, 0xFC, 0xFF}, SENSE_83_B1_04}, SenseCase{{0x83, 0xF8, 0xFF}, SENSE_83_B1_08},
        SenseCase{{0x83, 0xF0, 0xFF}, SENSE_83_B1_10}, SenseCase{{0x83, 0xE0, 0xFF}, SENSE_83_B1_20},
        SenseCase{{0x83, 0xC0, 0xFF}, SENSE_83_B1_40}, SenseCase{{0x83, 0x80, 0xFF}, SENSE_83_B1_80},
        SenseCase{{0x83, 0x00, 0xFF}, SENSE_83_B2_01}, SenseCase{{0x83, 0x00, 0xFE}, SENSE_83_B2_02},
        SenseCase{{0x83, 0x00, 0xFC}, SENSE_83_B2_04}, SenseCase{{0x83, 0x00, 0xF8}, SENSE_83_B2_08},
        SenseCase{{0x83, 0x00, 0xF0}, SENSE_83_B2_10}, SenseCase{{0x84, 0xFF, 0xFF}, SENSE_84_B1_01},
        SenseCase{{0x84, 0xFE, 0xFF}, SENSE_84_B1_04}));

class InterpretSense : public DriverTest {};

TEST_F(InterpretSense, SendsRequestSenseForFourBytesAndDecodesWhatStands) {
    exchangePair.out.length = 99;  // left over from an earlier command
    transport.queue(OP_REQUEST_SENSE, {0, senseData(0x82, 0x03)});
    EXPECT_EQ(interpretSense(), SENSE_82_B1_01);
    ASSERT_EQ(transport.commands.size(), 1u);
    EXPECT_EQ(transport.commands[0].bytes, (std::vector<std::uint8_t>{0x03, 0, 0, 0, 0x04, 0}));
    EXPECT_EQ(transport.commands[0].inLength, 4u);
    EXPECT_EQ(transport.commands[0].outLength, 0u);
}

// A request that fails reports its own failure; the bytes an earlier command left in the
// exchange buffer (here a class 0x84 sense) are never decoded as the scanner's.
TEST_F(InterpretSense, AFailedRequestReportsItsFailureNotStaleBytes) {
    struct Case {
        const char* name;
        Reply reply;
        int busyAnswers;
        std::int32_t status;
    };
    const Case cases[] = {
        {"check condition on REQUEST SENSE", {1, {}}, 0, SENSE_UNKNOWN_CLASS},
        {"transport failure", {2, {}}, 0, STATUS_TRANSPORT_FAILURE},
        {"busy until the executor gives up", {}, static_cast<int>(kBusyRetryLimit) + 1, STATUS_BUSY_TIMEOUT},
        {"another result of the transport", {7, {}}, 0, 7},
        {"completed with no bytes moved", {0, {}}, 0, SENSE_UNKNOWN_CLASS},
        {"completed with the sense", {0, senseData(0x81, 0x02)}, 0, SENSE_81_B1_02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transport.commands.clear();
        exchangeBuffer[0] = 0x84;
        exchangeBuffer[1] = 0x01;
        if (c.busyAnswers != 0)
            transport.queueRepeated(OP_REQUEST_SENSE, {3, {}}, c.busyAnswers);
        else
            transport.queue(OP_REQUEST_SENSE, c.reply);
        EXPECT_EQ(interpretSense(), c.status);
        EXPECT_EQ(transport.commands.size(), static_cast<std::size_t>(c.busyAnswers != 0 ? c.busyAnswers : 1))
            << "no second fetch";
    }
}

}  // namespace
}  // namespace quillon::test
