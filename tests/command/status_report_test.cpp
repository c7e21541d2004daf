/*
 * Checks how raw step results become the status a host reads in its block, and how scan state is
 * torn down. The conversion tests hand a result to reportStepResult and read the status back,
 * while a scripted transport records whether the driver sent anything. The others call the
 * exports, or fill scanState and its buffers by hand and look at what is left.
 */
#include "command/status_report.h"

#include <gtest/gtest.h>

#include "command/sense.h"
#include "common/block_layout.h"
#include "common/byte_fields.h"
#include "common/scan_state.h"
#include "driver_fixture.h"
#include "interface/exports.h"
#include "platform/calling_convention.h"

namespace quillon::test {
namespace {

class StatusConversion : public DriverTest {};

TEST_F(StatusConversion, StepResultsBecomeStatuses) {
    struct Case {
        std::uint32_t result;
        std::int32_t status;
    };
    // Just the low 16 bits count, read as a signed number: 0xABCD0002 gives -1004 as 2 does, and
    // 0x8000 gives -32768. A value with no status of its own, such as 7, passes through.
    const Case cases[] = {{2, -1004}, {0xFC12, -1006}, {0xFC11, -1007},  {0xFC13, -1005},    {0xFC16, -1002},
                          {7, 7},     {0x7FFF, 32767}, {0x8000, -32768}, {0xABCD0002, -1004}};
    for (const Case& c : cases) {
        auto block = freshBlock(32);
        EXPECT_TRUE(reportStepResult(block.data(), c.result));
        EXPECT_EQ(statusOf(block), c.status) << std::hex << c.result;
    }
    EXPECT_TRUE(transport.commands.empty());
}

// The low word of 0x00010000 is 0, which is success: the call returns false and the status keeps
// its fill value.
TEST_F(StatusConversion, SuccessWithUpperBitsTouchesNothing) {
    auto block = freshBlock(32);
    EXPECT_FALSE(reportStepResult(block.data(), 0x00010000));
    EXPECT_EQ(statusOf(block), 0x5A5A5A5A);
}

TEST_F(StatusConversion, CheckConditionFetchesAndDecodesTheSense) {
    // Result 1 makes the conversion send REQUEST SENSE itself, so the answer must be queued first.
    transport.queue(OP_REQUEST_SENSE, {0, senseData(0x83, 0x00, 0x30)});
    auto block = freshBlock(32);
    EXPECT_TRUE(reportStepResult(block.data(), 1));
    EXPECT_EQ(statusOf(block), SENSE_83_B2_10);
    EXPECT_EQ(transport.opcodes(), std::vector<std::uint8_t>{OP_REQUEST_SENSE});
}

TEST_F(StatusConversion, ExportsThatNeedAProfileRefuseBeforeIdentification) {
    using Export = void(QUILLON_STDCALL*)(void*);
    for (Export call : {Export{vScannerCapability}, Export{vDefaultAttribute}, Export{vScannerStartScan}}) {
        auto block = freshBlock(100);
        putLE16(block.data(), header::callerWord, 0xBEEF);
        call(block.data());
        EXPECT_EQ(statusOf(block), STATUS_NOT_IDENTIFIED);
        EXPECT_EQ(getLE16(block.data(), header::callerWord), 0xBEEF);
        // A refusal still zeroes the block, from byte 6 on, past the status and the caller's word.
        for (std::size_t i = 6; i < block.size(); ++i) EXPECT_EQ(block[i], 0) << "byte " << i;
    }
    EXPECT_TRUE(transport.commands.empty());
}

TEST_F(StatusConversion, EndScanReleasesEveryBufferAndClearsTheFlags) {
    ASSERT_TRUE(allocScanBuffer(scanState.buffers.blockBuffer, 64));
    ASSERT_TRUE(allocScanBuffer(scanState.buffers.bilevelLine, 8));
    scanState.scanActive = scanState.decisions.interpolateX = scanState.decisions.interpolateY = true;
    scanState.passes.passesLeft = 2;
    scanState.passes.multiPass = true;
    endScan();
    EXPECT_FALSE(scanState.buffers.blockBuffer.present());
    EXPECT_EQ(scanState.buffers.blockBuffer.data, nullptr);
    EXPECT_FALSE(scanState.buffers.bilevelLine.present());
    EXPECT_FALSE(scanState.scanActive || scanState.decisions.interpolateX ||
                 scanState.decisions.interpolateY);
    // The pass bookkeeping has to survive endScan, unlike the flags.
    EXPECT_EQ(scanState.passes.passesLeft, 2);
    EXPECT_TRUE(scanState.passes.multiPass);
}

TEST_F(StatusConversion, FailedAllocationLeavesTheBufferAbsent) {
    // The next allocation fails and the one after it succeeds, so the same buffer can be filled
    // after a failure.
    platform::failAllocationAfter(1);
    ScanBuffer buffer;
    EXPECT_FALSE(allocScanBuffer(buffer, 16));
    EXPECT_FALSE(buffer.present());
    EXPECT_TRUE(allocScanBuffer(buffer, 16));
    releaseScanBuffer(buffer);
    releaseScanBuffer(buffer);  // absent: left alone
    EXPECT_FALSE(buffer.present());
}

}  // namespace
}  // namespace quillon::test
