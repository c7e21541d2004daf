/*
 * Checks the window list that sendWindow builds and the six-byte command that announces it. The
 * list holds a mode byte, then left, top, width and height as 16-bit values, and for a custom
 * halftone two more bytes and the pattern. A typical test identifies a scanner, changes the block,
 * runs sendScanMode for the decisions sendWindow reads, clears that command from the log and calls
 * sendList. The order matters: useScanner rebuilds the block, and onlyCommand expects a single
 * command.
 */
#include "setup/window.h"

#include <gtest/gtest.h>

#include <cstring>

#include "setup/scan_mode.h"
#include "setup_fixture.h"

namespace quillon::test {
namespace {

using List = std::vector<std::uint8_t>;

class Window : public SetupStep {
protected:
    void setWindow(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height) {
        set16(attributes::windowLeft, left);
        set16(attributes::windowTop, top);
        set16(attributes::windowWidth, width);
        set16(attributes::windowHeight, height);
    }
    // Runs the step; checks the command bytes and lengths against the list it sent.
    List sendList() {
        EXPECT_EQ(sendWindow(), STEP_OK);
        const RecordedCommand& command = onlyCommand();
        // One byte is enough for the longest list sent here, 11 + 15 * 15 = 236 bytes.
        const auto length = static_cast<std::uint8_t>(command.outLength);
        EXPECT_EQ(command.bytes, (std::vector<std::uint8_t>{0x04, 0, 0, 0, length, 0}));
        EXPECT_EQ(command.inLength, 0u);
        List list = command.outData;
        transport.commands.clear();
        return list;
    }
    static std::uint16_t value(const List& list, std::size_t offset) { return getLE16(list.data(), offset); }
};

TEST_F(Window, ConversionTruncationAndClipping) {
    struct Case {
        std::uint8_t model;
        bool alternate;
        std::uint16_t left, top, width, height;
        std::uint16_t sentLeft, sentTop, sentAcross, sentDown;
    };
    // The block counts in thousandths of an inch, so a value is multiplied by 300 or 600, divided
    // by 1000 and truncated: 8496 at 300 is 2548.8, sent as 2548. Width and height are then held
    // to a limit set by model and area: 8500 gives 2550, sent as 2549. Below the limit nothing is
    // subtracted, so 1000 gives 300. Left and top are not clipped: 65535 goes out as 19660.
    const Case cases[] = {
        {kModel300, false, 0, 0, 8500, 13500, 0, 0, 2549, 4049},
        {kModel300, false, 0, 0, 8496, 13496, 0, 0, 2548, 4048},
        {kModel300, false, 0, 0, 8499, 13499, 0, 0, 2549, 4049},
        {kModel300, false, 3, 4, 1000, 3, 0, 1, 300, 0},
        {kModel300, false, 65535, 65535, 65535, 65535, 19660, 19660, 2549, 4049},
        {kModel300, true, 0, 0, 8000, 10000, 0, 0, 2399, 2999},
        {kModel300, true, 0, 0, 7999, 9999, 0, 0, 2399, 2999},
        {kModel300, true, 0, 0, 7996, 9996, 0, 0, 2398, 2998},
        {kModel300, true, 9000, 12000, 100, 100, 2700, 3600, 30, 30},
        {kModel600, false, 0, 0, 8500, 13000, 0, 0, 5099, 7799},
        {kModel600, false, 1, 2, 1000, 999, 0, 1, 600, 599},
        {kModel600, true, 0, 0, 8000, 10000, 0, 0, 4799, 5999},
        {kModel600, true, 0, 0, 7998, 9998, 0, 0, 4798, 5998},
        {kModel600, false, 60000, 0, 60000, 0, 36000, 0, 5099, 0},
    };
    for (const Case& c : cases) {
        useScanner({.modelCode = c.model});
        ASSERT_EQ(sendScanMode(), STEP_OK);
        transport.commands.clear();
        // Set after sendScanMode, which fills in the decisions and could overwrite this one.
        scanState.decisions.alternateArea = c.alternate;
        setWindow(c.left, c.top, c.width, c.height);
        const List list = sendList();
        ASSERT_EQ(list.size(), 9u);
        const std::string which = std::to_string(c.model) + (c.alternate ? " alternate " : " bed ") +
                                  std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(value(list, 1), c.sentLeft) << which;
        EXPECT_EQ(value(list, 3), c.sentTop) << which;
        EXPECT_EQ(value(list, 5), c.sentAcross) << which;
        EXPECT_EQ(value(list, 7), c.sentDown) << which;
    }
}

TEST_F(Window, ByteOrderOfTheList) {
    useScanner({.modelCode = kModel300});
    ASSERT_EQ(sendScanMode(), STEP_OK);
    transport.commands.clear();
    setWindow(1000, 2000, 8500, 3000);
    // 1000, 2000, 8500 and 3000 become 300, 600, 2549 and 900 pixels, that is 0x012C, 0x0258,
    // 0x09F5 and 0x0384, each low byte first.
    EXPECT_EQ(sendList(), (List{0x08, 0x2C, 0x01, 0x58, 0x02, 0xF5, 0x09, 0x84, 0x03}));
}

// The window goes out in pixels at the base resolution, whatever resolution the scanner is asked for.
TEST_F(Window, PixelsAtTheBaseResolutionWhateverTheScanResolution) {
    for (std::uint16_t resolution : {100, 450, 1200}) {
        useScanner({.modelCode = kModel300});
        set16(attributes::resolution, resolution);
        ASSERT_EQ(sendScanMode(), STEP_OK);
        transport.commands.clear();
        setWindow(1000, 2000, 4000, 5000);
        // The left edge of 1000 is 300 pixels, 2C 01, in each round; counted at the first round's
        // 100 dpi it would be 100, or 64 00.
        EXPECT_EQ(sendList(), (List{0x08, 0x2C, 0x01, 0x58, 0x02, 0xB0, 0x04, 0xDC, 0x05})) << resolution;
    }
}

TEST_F(Window, ModeByteAndLength) {
    static const std::uint8_t custom[16] = {};
    struct Case {
        const char* name;
        std::uint16_t bits, kind, customSize;
        std::uint8_t byte0;
        std::size_t length;
    };
    // Byte 0 becomes 0x09 for halftones of 1-bit and 3-bit samples; 8-bit grey keeps 0x08 although
    // kind 4 and a pattern are set. A custom pattern adds 2 bytes and side * side more: side 4
    // gives 9 + 2 + 16 = 27, side 1 gives 12.
    const Case cases[] = {
        {"grey", 8, 4, 4, 0x08, 9},     {"colour depth", 16, 2, 0, 0x08, 9}, {"threshold", 1, 1, 4, 0x08, 9},
        {"built-in", 1, 2, 0, 0x09, 9}, {"custom 4", 1, 4, 4, 0x09, 27},     {"custom 1", 3, 4, 1, 0x09, 12},
    };
    for (const Case& c : cases) {
        useScanner();
        set16(attributes::bitsPerSample, c.bits);
        set16(attributes::halftoneKind, c.kind);
        set16(attributes::halftoneIndex, 3);
        set16(attributes::customPatternSize, c.customSize);
        setPointer(attributes::customPattern, custom);
        ASSERT_EQ(sendScanMode(), STEP_OK);
        transport.commands.clear();
        const List list = sendList();
        EXPECT_EQ(list.size(), c.length) << c.name;
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list[0], c.byte0) << c.name;
    }
}

TEST_F(Window, CustomPatternsFollowTheWindow) {
    struct Case {
        std::uint16_t side;
        std::uint8_t sizeCode;
    };
    // The size code repeats the side in both halves of the byte, so 15, giving 0xFF, is the
    // largest side it can hold.
    for (const Case& c : {Case{4, 0x44}, Case{15, 0xFF}, Case{2, 0x22}}) {
        List pattern(c.side * c.side);
        // The values run down from 200 and wrap below zero, index 224 giving 232, so the 225 bytes
        // of the largest pattern all differ and a misplaced one shows.
        for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(200 - i);
        useScanner({.modelCode = kModel300});
        set16(attributes::bitsPerSample, 1);
        set16(attributes::halftoneKind, 4);
        set16(attributes::customPatternSize, c.side);
        setPointer(attributes::customPattern, pattern.data());
        ASSERT_EQ(sendScanMode(), STEP_OK);
        transport.commands.clear();
        List expected{0x09, 0, 0, 0, 0, 0xF5, 0x09, 0xD1, 0x0F, 0x40, c.sizeCode};
        expected.insert(expected.end(), pattern.begin(), pattern.end());
        const List list = sendList();
        EXPECT_EQ(list, expected) << c.side;
        EXPECT_EQ(list.size(), 11u + c.side * c.side);
    }
}

TEST_F(Window, PatternTooLargeForTheBufferIsNeverWritten) {
    static const std::uint8_t custom[16 * 16] = {};
    useScanner();
    set16(attributes::bitsPerSample, 1);
    set16(attributes::halftoneKind, 4);
    set16(attributes::customPatternSize, 16);
    setPointer(attributes::customPattern, custom);
    // sendScanMode is left out and its decisions are set by hand, so sendWindow itself has to
    // refuse side 16, whose list would need 11 + 256 = 267 bytes.
    scanState.decisions.bilevel = true;
    scanState.decisions.plainThreshold = false;
    scanState.decisions.customPatternActive = true;
    // Filled after useScanner, so that byte 0 still holding 0xEE shows the step put nothing at the
    // start of the buffer.
    std::memset(exchangeBuffer, 0xEE, kExchangeBufferSize);
    EXPECT_EQ(sendWindow(), STEP_BAD_PATTERN);
    EXPECT_TRUE(transport.commands.empty());
    EXPECT_EQ(exchangeBuffer[0], 0xEE);
}

TEST_F(Window, CommandResultIsPassedOn) {
    useScanner();
    ASSERT_EQ(sendScanMode(), STEP_OK);
    transport.queue(OP_SET_WINDOW, {1, {}});
    EXPECT_EQ(sendWindow(), STEP_CHECK_CONDITION);
}

}  // namespace
}  // namespace quillon::test
