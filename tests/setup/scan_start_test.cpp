/*
 * Tests what follows the mode page: starting the scan, polling until the scanner has data, working
 * out the geometry, setting up the line buffers, and aborting. The ScanStart tests write the mode
 * step's decisions by hand with decide, queue a data status reply, then call awaitScanData and
 * setUpScanBuffers in that order, since the buffers are sized from the geometry the first call
 * stores. The ScanStartSequence tests go through the exported functions with a whole attribute
 * block and check the order of commands and the status left in the block. Both groups share
 * scanState and the recorded transport.
 */
#include "setup/scan_start.h"

#include <gtest/gtest.h>

#include <tuple>

#include "command/command_table.h"
#include "common/block_layout.h"
#include "common/byte_fields.h"
#include "common/scan_state.h"
#include "device/model_profile.h"
#include "driver_fixture.h"
#include "interface/exports.h"
#include "platform/calling_convention.h"
#include "scan_replies.h"

namespace quillon::test {
namespace {

// Holds one attribute block per test. scanState.attributes points into the storage of that vector,
// so it must not be resized or replaced while a step may still use it.
class ScanStart : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        block = freshBlock(attributes::size);
        scanState.attributes = block.data();
    }
    // The decisions the mode step would have made.
    void decide(const ModelProfile& profile, std::uint16_t requested, bool interpolateX, bool interpolateY,
                bool bilevel = false, std::uint16_t bytesPerSample = 1) {
        // Only the address is kept, so the profile has to outlive the steps that read it.
        scanState.identity.profile = &profile;
        scanState.decisions.requestedResolution = requested;
        scanState.decisions.interpolateX = interpolateX;
        scanState.decisions.interpolateY = interpolateY;
        scanState.decisions.bilevel = bilevel;
        scanState.decisions.plainThreshold = true;
        scanState.decisions.bytesPerSample = bytesPerSample;
        // Keeps sampleBits in line with the other two fields: 12 for two-byte samples, 1 for
        // bi-level, 8 otherwise.
        scanState.decisions.sampleBits = bytesPerSample == 2 ? 12 : (bilevel ? 1 : 8);
    }
    // Reads a word back from the block, where awaitScanData leaves lineWidth and lineCount for the
    // caller.
    std::uint16_t blockField(std::size_t offset) const { return getLE16(block.data(), offset); }

    std::vector<std::uint8_t> block;
};

TEST_F(ScanStart, StartBytes) {
    struct Case {
        std::uint16_t passType;
        bool interpolateX, bilevel, modeBit7;
        std::uint8_t expected;
    };
    // Bit 0x01 is set in each start. Pass types 1, 2, 4 and 8 become 0 to 3 in bits 3 and 4,
    // modeBit7 becomes 0x04, and interpolateX becomes 0x80. Bit 0x40 is set for grey samples and
    // also for bi-level with interpolateX, since 0xC1 has it and 0x01 does not. The last case adds
    // up as 0x80 + 0x40 + 0x18 + 0x04 + 0x01 = 0xDD.
    const Case cases[] = {{1, false, false, false, 0x41}, {1, false, true, false, 0x01},
                          {2, true, false, false, 0xC9},  {4, true, false, false, 0xD1},
                          {1, true, true, false, 0xC1},   {8, false, false, true, 0x5D},
                          {2, false, true, true, 0x0D},   {8, true, true, true, 0xDD}};
    for (const Case& c : cases) {
        scanState.decisions.passType = c.passType;
        scanState.decisions.interpolateX = c.interpolateX;
        scanState.decisions.bilevel = c.bilevel;
        scanState.decisions.modeBit7 = c.modeBit7;
        // A length left over from an earlier command. The step has to reset it, or the scan
        // command would ask for six bytes back.
        exchangePair.in.length = 6;
        EXPECT_EQ(sendScanCommand(), STEP_OK);
        const RecordedCommand& sent = transport.commands.back();
        EXPECT_EQ(sent.bytes, (std::vector<std::uint8_t>{0x1B, 0, 0, 0, c.expected, 0}));
        EXPECT_EQ(sent.inLength, 0u);
        EXPECT_EQ(sent.outLength, 0u);
    }
}

TEST_F(ScanStart, DataStatusIsPolledEveryTwoSecondsUntilReady) {
    decide(profile300, 300, false, false);
    transport.queueRepeated(OP_DATA_STATUS, dataStatus(1, 0, 0), 3);
    // A first data byte of 0 means ready. Width and line count follow, low byte first: 0xF6, 0x09
    // is 2550 and 0x70, 0x17 is 6000.
    transport.queue(OP_DATA_STATUS, {0, {0, 0xF6, 0x09, 0x70, 0x17, 0}});
    EXPECT_EQ(awaitScanData(), STEP_OK);
    const auto polls = transport.withOpcode(OP_DATA_STATUS);
    ASSERT_EQ(polls.size(), 4u);
    for (std::size_t i = 1; i < polls.size(); ++i) EXPECT_EQ(polls[i].tick - polls[i - 1].tick, 2000u);
    EXPECT_EQ(polls[0].bytes, (std::vector<std::uint8_t>{0x0F, 0, 0, 0, 6, 0}));
    EXPECT_EQ(polls[0].inLength, 6u);
    EXPECT_EQ(blockField(attributes::lineWidth), 2550);
    EXPECT_EQ(blockField(attributes::lineCount), 6000);
}

TEST_F(ScanStart, DataNeverReadyTimesOutAfterTheFirstPausePastSixtySeconds) {
    for (std::uint32_t start : {1000u, 0xFFFF8000u}) {  // the second wraps to 0 after 32768 ms
        SCOPED_TRACE(start);
        transport.commands.clear();
        clock.set(start);
        decide(profile300, 300, false, false);
        transport.setDefault(OP_DATA_STATUS, dataStatus(1, 0, 0));
        EXPECT_EQ(awaitScanData(), STEP_DATA_TIMEOUT);
        // The questions go out at 0, 2, 4 and so on up to 60 s, which makes 31. At exactly 60 s
        // the limit is not yet passed, so one more pause follows and the step gives up at 62 s.
        EXPECT_EQ(transport.withOpcode(OP_DATA_STATUS).size(), 31u);
        // Unsigned subtraction gives the elapsed time across the wrap as well, and the step has to
        // measure it in the same way.
        EXPECT_EQ(clock.now() - start, 62000u);
        EXPECT_TRUE(transport.withOpcode(OP_SCAN).empty()) << "the scanner is not told to stop";
    }
}

// A clock like the Windows emulator's: every reading moves it on 1 ms, so each pause and each
// question overshoots a little. The drift must not cost the question at the limit: 30 answers
// "not ready" (60 s on an exact clock) are still followed by one more question.
TEST_F(ScanStart, DataReadyAtTheLimitIsTakenOnAClockThatDrifts) {
    struct CostlyClock {
        std::uint32_t now = 5000;
        // Returns the time first and then adds 1 ms, so no two readings are equal and a loop that
        // keeps reading the clock comes to an end.
        static std::uint32_t read(void* self) { return static_cast<CostlyClock*>(self)->now++; }
        static void jump(void* self, std::uint32_t ms) { static_cast<CostlyClock*>(self)->now += ms; }
    };
    for (const bool advances : {false, true}) {
        SCOPED_TRACE(advances ? "waits jump the clock" : "only readings move the clock");
        CostlyClock costly;
        // Without a jump function a wait ends only through its own readings of the clock; with
        // one, the clock also leaps by the time asked for.
        const platform::TickSource source{&CostlyClock::read, advances ? &CostlyClock::jump : nullptr,
                                          &costly};
        platform::setTickSource(&source);
        for (const bool readyAtLast : {true, false}) {
            transport.commands.clear();
            decide(profile300, 300, false, false);
            // Thirty pauses bring the clock to 60 s plus the drift. A strict comparison with 60 s
            // would give up here, before the 31st question.
            transport.queueRepeated(OP_DATA_STATUS, dataStatus(1, 0, 0), 30);
            if (readyAtLast) transport.queue(OP_DATA_STATUS, {0, {0, 0xF6, 0x09, 0x70, 0x17, 0}});
            transport.setDefault(OP_DATA_STATUS, dataStatus(1, 0, 0));
            // The clock runs on from one case to the next, so each case measures from its own
            // start.
            const std::uint32_t start = costly.now;
            EXPECT_EQ(awaitScanData(), readyAtLast ? STEP_OK : STEP_DATA_TIMEOUT);
            EXPECT_EQ(transport.withOpcode(OP_DATA_STATUS).size(), 31u);
            EXPECT_GE(costly.now - start, readyAtLast ? 60000u : 62000u);
            // The 100 ms are room for the drift of the whole wait, a little over three readings
            // for each of the 30 pauses.
            EXPECT_LT(costly.now - start, readyAtLast ? 60100u : 62100u) << "one pause past the limit";
        }
        // The source and the clock are locals of the loop body, so the source has to be taken out
        // before they go out of scope. The checks above are EXPECTs, so a failed one does not skip
        // this line.
        platform::setTickSource(nullptr);
    }
}

TEST_F(ScanStart, DataStatusFailureIsReturned) {
    decide(profile300, 300, false, false);
    transport.queue(OP_DATA_STATUS, {2, {}});
    EXPECT_EQ(awaitScanData(), STEP_TRANSPORT_FAILURE);
}

TEST_F(ScanStart, GeometryAndBuffers) {
    struct Case {
        const char* name;
        const ModelProfile* profile;
        std::uint16_t requested;
        bool interpolateX, interpolateY, bilevel;
        std::uint16_t bytesPerSample;
        std::uint16_t w, h;
        // With X alone interpolated the width is doubled and the line count stays. With Y as well,
        // the width is 2 x w x requested / (2 x base) and the count h x requested / (2 x base): at
        // 1200 on the 300 model, 5100 x 1200 / 600 = 10200 and 6000 x 1200 / 600 = 12000. For
        // bi-level, lineWidth counts packed bytes, 5100 / 8 rounded up to 638, while
        // outputLineLength stays at 5100.
        std::uint16_t lineWidth, lineCount, outputLineLength, deviceLineBytes, blockLines;
        // Zero means that the buffer must be absent. Only blendBytes is compared as a size, four
        // device lines at 1200 and at 4800 alike: 4 x 2550 = 10200 and 4 x 5100 = 20400. The other
        // two are tested for presence alone.
        std::uint32_t previousBytes, blendBytes, bilevelBytes;
    };
    // The block buffer takes as many whole device lines as fit in about 128 KiB: 51 x 2550 is
    // 130050, and 7710 x 17 is 131070. The count is capped at 8098, which is why lines of 16 bytes
    // and of one byte get the same number.
    const Case cases[] = {
        {"direct", &profile300, 300, false, false, false, 1, 2550, 4050, 2550, 4050, 2550, 2550, 0, 0, 0, 0},
        {"direct two-byte", &profile600, 600, false, false, false, 2, 5100, 7800, 5100, 7800, 10200, 10200, 0,
         0, 0, 0},
        {"widen 600", &profile300, 600, true, false, false, 1, 2550, 8100, 5100, 8100, 5100, 2550, 51, 0, 0,
         0},
        {"widen 600 bi-level", &profile300, 600, true, false, true, 1, 2550, 8100, 638, 8100, 5100, 2550, 51,
         0, 0, 5100},
        {"widen 600 two-byte", &profile300, 600, true, false, false, 2, 2550, 8100, 5100, 8100, 10200, 5100,
         25, 0, 0, 0},
        {"blend 1200", &profile300, 1200, true, true, false, 1, 2550, 6000, 10200, 12000, 10200, 2550, 51,
         2550, 10200, 0},
        {"blend 4800 on 600 class", &profile600, 4800, true, true, false, 1, 5100, 15600, 40800, 62400, 40800,
         5100, 25, 5100, 20400, 0},
        {"short lines cap", &profile300, 600, true, false, false, 1, 16, 100, 32, 100, 32, 16, 8098, 0, 0, 0},
        {"17-byte lines", &profile300, 600, true, false, false, 1, 17, 100, 34, 100, 34, 17, 7710, 0, 0, 0},
        {"one-byte lines", &profile300, 600, true, false, false, 1, 1, 100, 2, 100, 2, 1, 8098, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetModuleForTests();
        // Set again after the reset, because awaitScanData writes the geometry through this
        // pointer.
        scanState.attributes = block.data();
        decide(*c.profile, c.requested, c.interpolateX, c.interpolateY, c.bilevel, c.bytesPerSample);
        transport.queue(OP_DATA_STATUS, dataStatus(0, c.w, c.h));
        ASSERT_EQ(awaitScanData(), STEP_OK);
        ASSERT_EQ(setUpScanBuffers(), STEP_OK);
        EXPECT_EQ(blockField(attributes::lineWidth), c.lineWidth);
        EXPECT_EQ(blockField(attributes::lineCount), c.lineCount);
        // Two counts start side by side: linesRemaining in lines to deliver, deviceLinesRemaining
        // in lines the scanner sends. For "blend 1200" they are 12000 and 6000.
        EXPECT_EQ(scanState.geometry.linesRemaining, c.lineCount);
        EXPECT_EQ(scanState.geometry.deviceLinesRemaining, c.h);
        EXPECT_EQ(scanState.geometry.outputLineLength, c.outputLineLength);
        EXPECT_EQ(scanState.geometry.deviceLineBytes, c.deviceLineBytes);
        EXPECT_EQ(scanState.buffers.blockBuffer.present(), c.blockLines != 0);
        // Scans without a block buffer leave blockLines unchecked.
        if (c.blockLines != 0) {
            EXPECT_EQ(scanState.buffers.blockLines, c.blockLines);
        }
        EXPECT_EQ(scanState.buffers.previousLine.present(), c.previousBytes != 0);
        EXPECT_EQ(scanState.buffers.blendBuffer.present(), c.blendBytes != 0);
        if (c.blendBytes != 0) {
            EXPECT_EQ(static_cast<std::uint32_t>(scanState.buffers.blendBufferLines) *
                          scanState.geometry.deviceLineBytes,
                      c.blendBytes);
        }
        EXPECT_EQ(scanState.buffers.bilevelLine.present(), c.bilevelBytes != 0);
        releaseScanBuffers();
    }
}

TEST_F(ScanStart, GeometryBeyondSixteenBitsIsRefusedAndTheScannerStopped) {
    struct Case {
        const char* name;
        const ModelProfile* profile;
        std::uint16_t requested;
        bool interpolateX, interpolateY;
        std::uint16_t bytesPerSample, w, h;
    };
    // In the first case 40800 pixels still fit 16 bits, but at two bytes each the line is 81600
    // bytes long. In the second the width is fine and the count is not: 20000 x 4800 / 1200 =
    // 80000. The last one has nothing to interpolate from.
    const Case cases[] = {{"two-byte 4800 dpi line", &profile600, 4800, true, true, 2, 5100, 100},
                          {"too many lines", &profile600, 4800, true, true, 1, 100, 20000},
                          // 80000 x 53688 passes 32 bits and would wrap to a width of 121.
                          {"doubled width times resolution", &profile300, 53688, true, true, 1, 40000, 10},
                          {"empty interpolated line", &profile300, 600, true, false, 1, 0, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transport.commands.clear();
        // A marker: a refused geometry must leave the caller's lineWidth untouched.
        putLE16(block.data(), attributes::lineWidth, 0x1234);
        decide(*c.profile, c.requested, c.interpolateX, c.interpolateY, false, c.bytesPerSample);
        transport.queue(OP_DATA_STATUS, dataStatus(0, c.w, c.h));
        EXPECT_EQ(awaitScanData(), STEP_BAD_GEOMETRY);
        // Bit 0x01 of the fifth byte is clear, unlike in every start byte tested above, which
        // makes this the stop. After a timeout, by contrast, no stop is sent.
        EXPECT_EQ(transport.commands.back().bytes, (std::vector<std::uint8_t>{0x1B, 0, 0, 0, 0x40, 0}));
        EXPECT_EQ(blockField(attributes::lineWidth), 0x1234);
    }
}

TEST_F(ScanStart, EmptyLineWithoutInterpolationIsDeliveredAsIs) {
    decide(profile300, 300, false, false);
    // Width 0 is refused only where lines have to be interpolated. Here the step succeeds, and the
    // ten lines still count as remaining.
    transport.queue(OP_DATA_STATUS, dataStatus(0, 0, 10));
    EXPECT_EQ(awaitScanData(), STEP_OK);
    EXPECT_EQ(setUpScanBuffers(), STEP_OK);
    EXPECT_EQ(scanState.geometry.linesRemaining, 10);
}

TEST_F(ScanStart, FailedAllocationAtEachBufferKeepsTheEarlierOnesUntilRelease) {
    for (unsigned failing = 1; failing <= 4; ++failing) {
        SCOPED_TRACE(failing);
        // Bi-level output at 1200 on the 300 model needs all four buffers, so each of them can be
        // made to fail in turn.
        decide(profile300, 1200, true, true, true);
        transport.queue(OP_DATA_STATUS, dataStatus(0, 100, 100));
        ASSERT_EQ(awaitScanData(), STEP_OK);
        // Counts allocations from 1, and 0 switches the failure off. It is armed after
        // awaitScanData so that number 1 is the block buffer.
        platform::failAllocationAfter(failing);
        EXPECT_EQ(setUpScanBuffers(), STEP_OUT_OF_MEMORY);
        const ScanBuffer* buffers[] = {&scanState.buffers.blockBuffer, &scanState.buffers.previousLine,
                                       &scanState.buffers.blendBuffer, &scanState.buffers.bilevelLine};
        // The array follows the order of allocation. With failing at 3, the block buffer and
        // previousLine are present and the other two are not. The step does not clean up after
        // itself, so a release has to follow a failed set-up.
        for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(buffers[i]->present(), i + 1 < failing) << "buffer " << i;
        releaseScanBuffers();
        platform::failAllocationAfter(0);
    }
}

TEST_F(ScanStart, AbortSendsTheStopEvenWithoutAScan) {
    // Six bytes are enough, since an abort uses only the header. The status is written there, and
    // the caller's own word must survive.
    auto header = freshBlock(6);
    putLE16(header.data(), header::callerWord, 0xBEEF);
    vScannerAbortScan(header.data());
    EXPECT_EQ(statusOf(header), 1);
    EXPECT_EQ(getLE16(header.data(), header::callerWord), 0xBEEF);
    ASSERT_EQ(transport.commands.size(), 1u);
    EXPECT_EQ(transport.commands[0].bytes, (std::vector<std::uint8_t>{0x1B, 0, 0, 0, 0x40, 0}));
    // The stop can fail like other commands, and the caller then gets -1004 instead of 1.
    transport.queue(OP_SCAN, {2, {}});
    vScannerAbortScan(header.data());
    EXPECT_EQ(statusOf(header), -1004);
}

TEST_F(ScanStart, AbortReleasesTheBuffersAndGivesUpPendingPasses) {
    decide(profile300, 1200, true, true, true);
    transport.queue(OP_DATA_STATUS, dataStatus(0, 100, 100));
    ASSERT_EQ(awaitScanData(), STEP_OK);
    ASSERT_EQ(setUpScanBuffers(), STEP_OK);
    // Set by hand, because the steps were called directly and no exported start has marked the
    // scan as active.
    scanState.scanActive = true;
    scanState.passes.passesLeft = 2;
    scanState.passes.multiPass = true;
    auto header = freshBlock(6);
    vScannerAbortScan(header.data());
    EXPECT_EQ(statusOf(header), 1);
    EXPECT_FALSE(scanState.buffers.blockBuffer.present() || scanState.buffers.previousLine.present() ||
                 scanState.buffers.blendBuffer.present() || scanState.buffers.bilevelLine.present());
    // The interpolation decisions are dropped together with the buffers that were set up for them.
    EXPECT_FALSE(scanState.scanActive || scanState.decisions.interpolateX ||
                 scanState.decisions.interpolateY);
    // Two passes were still pending: an abort ends the whole colour scan, not just the current
    // pass.
    EXPECT_EQ(scanState.passes.passesLeft, 0);
    EXPECT_FALSE(scanState.passes.multiPass);
}

// Does not point scanState.attributes at a block as ScanStart does, so the start itself has to
// store the caller's pointer.
class ScanStartSequence : public DriverTest {};

TEST_F(ScanStartSequence, DefaultBlockRunsTheWholeSequenceAndReportsTheGeometry) {
    ASSERT_EQ(identify({}), 1);
    auto block = freshBlock(attributes::size);
    vDefaultAttribute(block.data());
    putLE16(block.data(), header::callerWord, 0xBEEF);
    // Queued ahead, because a single call runs from the ready test through to the data status.
    transport.queue(OP_DATA_STATUS, dataStatus(0, 2550, 4050));
    vScannerStartScan(block.data());
    EXPECT_EQ(statusOf(block), 1);
    EXPECT_EQ(getLE16(block.data(), header::callerWord), 0xBEEF);
    // The whole list is compared, so an extra, missing or repeated command fails here as well as a
    // wrong order.
    EXPECT_EQ(transport.opcodes(),
              (std::vector<std::uint8_t>{OP_TEST_UNIT_READY, OP_MODE_SELECT, OP_SET_WINDOW,
                                         OP_SEND_TONE_TABLE, OP_SCAN, OP_DATA_STATUS}));
    EXPECT_EQ(transport.commands[0].timeoutSeconds, 30);
    // 0x41 is the start byte for pass type 1 with grey samples and no interpolation.
    EXPECT_EQ(transport.withOpcode(OP_SCAN)[0].bytes[4], 0x41);
    // Each command moves the lengths its own step set, whatever the one before it used.
    for (const auto& [opcode, in, out] :
         {std::tuple{OP_TEST_UNIT_READY, 0u, 0u}, std::tuple{OP_MODE_SELECT, 0u, 11u},
          std::tuple{OP_SCAN, 0u, 0u}, std::tuple{OP_DATA_STATUS, 6u, 0u}}) {
        SCOPED_TRACE(int(opcode));
        EXPECT_EQ(transport.withOpcode(opcode)[0].inLength, in);
        EXPECT_EQ(transport.withOpcode(opcode)[0].outLength, out);
    }
    EXPECT_EQ(getLE16(block.data(), attributes::lineWidth), 2550);
    EXPECT_EQ(getLE16(block.data(), attributes::lineCount), 4050);
    EXPECT_TRUE(scanState.scanActive);
    // The start keeps the caller's pointer rather than a copy, so the block has to stay in place
    // while the scan is active.
    EXPECT_EQ(scanState.attributes, block.data());
}

TEST_F(ScanStartSequence, EachFailingStepStopsTheStartWithItsStatus) {
    ASSERT_EQ(identify({}), 1);
    for (std::uint8_t failing :
         {OP_TEST_UNIT_READY, OP_MODE_SELECT, OP_SET_WINDOW, OP_SEND_TONE_TABLE, OP_SCAN, OP_DATA_STATUS}) {
        SCOPED_TRACE(int(failing));
        transport.commands.clear();
        auto block = freshBlock(attributes::size);
        vDefaultAttribute(block.data());
        transport.queue(failing, {2, {}});
        vScannerStartScan(block.data());
        EXPECT_EQ(statusOf(block), -1004);
        // The failing command is the last one on record, so nothing follows it. This includes the
        // stop, which is not sent even when the data status fails after the scan has begun.
        EXPECT_EQ(transport.commands.back().opcode(), failing);
        EXPECT_FALSE(scanState.scanActive);

        // A one-pass scan that did not start has nothing to deliver.
        const std::size_t sent = transport.commands.size();
        std::uint8_t out[64];
        auto request = freshBlock(imagerequest::size);
        putPointer(request.data(), imagerequest::outputBuffer, out);
        putLEI32(request.data(), imagerequest::linesRequested, 1);
        vScannerGetImage(request.data());
        EXPECT_EQ(statusOf(request), -1003);
        // The image request is turned down without a word to the scanner.
        EXPECT_EQ(transport.commands.size(), sent);
    }
}

TEST_F(ScanStartSequence, OutOfMemoryAtTheBlendBufferKeepsTheEarlierBuffersUntilTheNextStart) {
    ASSERT_EQ(identify({}), 1);
    auto block = freshBlock(attributes::size);
    vDefaultAttribute(block.data());
    putLE16(block.data(), attributes::resolution, 1200);
    // A default rather than a queued reply, since it has to serve both starts in this test.
    transport.setDefault(OP_DATA_STATUS, dataStatus(0, 100, 50));
    // The tone table's working buffer, the block buffer and previousLine come first.
    platform::failAllocationAfter(4);
    vScannerStartScan(block.data());
    EXPECT_EQ(statusOf(block), -1007);
    EXPECT_FALSE(scanState.scanActive);
    // Running out of memory sends no stop either: the data status remains the last command.
    EXPECT_EQ(transport.commands.back().opcode(), OP_DATA_STATUS);
    // From 100 x 50 at 1200: 200 x 1200 / 600 = 400 wide and 50 x 1200 / 600 = 100 lines.
    EXPECT_EQ(getLE16(block.data(), attributes::lineWidth), 400);  // the geometry stands
    EXPECT_EQ(getLE16(block.data(), attributes::lineCount), 100);
    EXPECT_TRUE(scanState.buffers.blockBuffer.present());
    EXPECT_TRUE(scanState.buffers.previousLine.present());
    EXPECT_FALSE(scanState.buffers.blendBuffer.present());

    // A scan at 300 needs none of the four buffers, so their absence afterwards shows that the new
    // start released what the failed one left behind.
    putLE16(block.data(), attributes::resolution, 300);
    vScannerStartScan(block.data());
    EXPECT_EQ(statusOf(block), 1);
    EXPECT_FALSE(scanState.buffers.blockBuffer.present() || scanState.buffers.previousLine.present() ||
                 scanState.buffers.blendBuffer.present() || scanState.buffers.bilevelLine.present());
}

TEST_F(ScanStartSequence, AlternateAreaComesFromTheModeFlags) {
    ASSERT_EQ(identify({}), 1);
    auto block = freshBlock(attributes::size);
    vDefaultAttribute(block.data());
    // 0x05 and 0x01 differ in bit 0x04 alone, so that is the bit that selects the alternate area.
    // The second start also shows that the decision is made anew each time and does not linger
    // from the scan before.
    putLE16(block.data(), attributes::modeFlags, 0x05);
    transport.queue(OP_DATA_STATUS, dataStatus(0, 10, 10));
    vScannerStartScan(block.data());
    EXPECT_TRUE(scanState.decisions.alternateArea);
    putLE16(block.data(), attributes::modeFlags, 0x01);
    transport.queue(OP_DATA_STATUS, dataStatus(0, 10, 10));
    vScannerStartScan(block.data());
    EXPECT_FALSE(scanState.decisions.alternateArea);
}

}  // namespace
}  // namespace quillon::test
