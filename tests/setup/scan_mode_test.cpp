/*
 * Tests the step that turns an attribute block and the scanner's profile into the eleven-byte mode
 * page and into the decisions kept in scanState. A test picks a scanner with useScanner, writes
 * attribute words, runs the step, then compares page bytes, the fields of scanState.decisions and
 * scanState.passes, or both. Cases that expect success go through sendPage, which also checks the
 * command around the page; the refused and failed scans call sendScanMode directly because they
 * expect another status. useScanner comes before the attribute writes and profile overrides of
 * each case. The decisions are made before the page goes out, so they can be checked even when no
 * command succeeds.
 */
#include "setup/scan_mode.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "device/model_profile.h"
#include "patterns/halftone_patterns.h"
#include "setup_fixture.h"

namespace quillon::test {
namespace {

using Page = std::vector<std::uint8_t>;

// Adds one helper to the fixture. Its checks are EXPECTs, so a wrong command is reported and the
// page still goes back to the caller for its own comparisons.
class ScanMode : public SetupStep {
protected:
    // Runs the step and returns the mode page it sent, after checking the command around it.
    Page sendPage() {
        EXPECT_EQ(sendScanMode(), STEP_OK);
        const RecordedCommand& command = onlyCommand();
        // The fifth command byte is the length of the page: 0x0B is 11, the same number as
        // outLength below.
        EXPECT_EQ(command.bytes, (std::vector<std::uint8_t>{0x15, 0, 0, 0, 0x0B, 0}));
        EXPECT_EQ(command.inLength, 0u);
        EXPECT_EQ(command.outLength, 11u);
        // The page is copied before the record is cleared. Clearing lets a test call sendPage
        // again, as the loops and the colour scan do, with just that run's command on record.
        Page page = command.outData;
        transport.commands.clear();
        return page;
    }
};

TEST_F(ScanMode, DefaultBlockOfEachProfile) {
    useScanner({.modelCode = kModel300});
    // Byte 1 is the device resolution as a percentage of the profile's base, here 100 (0x64).
    // Bytes 8 and 9 hold the height limit, low byte first: 0x0FD2 is 4050 here, and 0x1E78 is 7800
    // for the 600 model below.
    EXPECT_EQ(sendPage(), (Page{0x8B, 0x64, 0x07, 0x07, 0x05, 0x01, 0x00, 0xFF, 0xD2, 0x0F, 0x80}));
    EXPECT_EQ(scanState.decisions.passType, 1);
    EXPECT_EQ(scanState.decisions.channelIndex, 0);
    EXPECT_EQ(scanState.passes.passesLeft, 0);
    EXPECT_FALSE(scanState.passes.multiPass);
    EXPECT_EQ(scanState.decisions.requestedResolution, 300);
    EXPECT_EQ(scanState.decisions.deviceResolution, 300);
    EXPECT_FALSE(scanState.decisions.interpolateX);
    EXPECT_FALSE(scanState.decisions.interpolateY);
    EXPECT_EQ(scanState.decisions.sampleBits, 8);
    EXPECT_EQ(scanState.decisions.bytesPerSample, 1);
    EXPECT_FALSE(scanState.decisions.bilevel);
    // Eight-bit samples take no halftone, so the pattern falls back to the single threshold of
    // side 1.
    EXPECT_TRUE(scanState.decisions.plainThreshold);
    EXPECT_FALSE(scanState.decisions.customPatternActive);
    EXPECT_EQ(scanState.decisions.patternSize, 1);
    EXPECT_EQ(scanState.decisions.patternData, singleThresholdPattern);
    EXPECT_FALSE(scanState.decisions.modeBit7);
    EXPECT_FALSE(scanState.decisions.toneBit7);

    useScanner({.modelCode = kModel600});
    EXPECT_EQ(sendPage(), (Page{0x8B, 0x64, 0x07, 0x07, 0x05, 0x01, 0x00, 0xFF, 0x78, 0x1E, 0x80}));
}

TEST_F(ScanMode, HeightLimitOfTheAlternateArea) {
    struct Case {
        std::uint8_t model;
        bool alternate;
        // Low byte first: 0xB8, 0x0B is 3000 and 0x70, 0x17 is 6000, against 4050 when the
        // alternate area is off on the 300 model.
        std::uint8_t low, high;
    };
    for (const Case& c : {Case{kModel300, true, 0xB8, 0x0B}, Case{kModel600, true, 0x70, 0x17},
                          Case{kModel300, false, 0xD2, 0x0F}}) {
        useScanner({.modelCode = c.model});
        // The step takes alternateArea as given, so the test sets it straight in the decisions. A
        // full start derives it from the block's mode flags.
        scanState.decisions.alternateArea = c.alternate;
        const Page page = sendPage();
        EXPECT_EQ(page[8], c.low) << int(c.model);
        EXPECT_EQ(page[9], c.high) << int(c.model);
    }
}

TEST_F(ScanMode, ResolutionAdjustmentAndInterpolation) {
    struct Case {
        std::uint8_t model;
        std::uint16_t resolution;
        // Of the resolutions tried, just 100, 200, 400 and 800 are replaced, by 99, 201, 402 and
        // 804. This is not a rounding to multiples of three, since 299, 301 and 601 stay as they
        // are.
        std::uint16_t requested;
        // Up to the base resolution the device scans at the requested value. Above it X is
        // interpolated and the device runs at half, rounded down: 301 on the 300 model gives 150.
        // Above twice the base Y is interpolated as well and the device stays at its base: 601 on
        // the 300 model gives 300.
        bool interpolateX, interpolateY;
        std::uint16_t device;
        // Device resolution x 100 / base, truncated: 299 on base 300 gives 99, and 99 on base 600
        // gives 16.
        std::uint8_t byte1;
    };
    // The values 300, 301, 600 and 601 lie on either side of the 300 model's two limits, as 600,
    // 601, 1200 and 1201 do for the 600 model. 65535 is the largest value the word can hold and
    // must still end at the base.
    const Case cases[] = {
        {kModel300, 100, 99, false, false, 99, 33},      {kModel300, 200, 201, false, false, 201, 67},
        {kModel300, 299, 299, false, false, 299, 99},    {kModel300, 300, 300, false, false, 300, 100},
        {kModel300, 301, 301, true, false, 150, 50},     {kModel300, 400, 402, true, false, 201, 67},
        {kModel300, 600, 600, true, false, 300, 100},    {kModel300, 601, 601, true, true, 300, 100},
        {kModel300, 800, 804, true, true, 300, 100},     {kModel300, 1200, 1200, true, true, 300, 100},
        {kModel300, 75, 75, false, false, 75, 25},       {kModel600, 100, 99, false, false, 99, 16},
        {kModel600, 600, 600, false, false, 600, 100},   {kModel600, 601, 601, true, false, 300, 50},
        {kModel600, 800, 804, true, false, 402, 67},     {kModel600, 1200, 1200, true, false, 600, 100},
        {kModel600, 1201, 1201, true, true, 600, 100},   {kModel600, 4800, 4800, true, true, 600, 100},
        {kModel300, 65535, 65535, true, true, 300, 100},
    };
    for (const Case& c : cases) {
        useScanner({.modelCode = c.model});
        set16(attributes::resolution, c.resolution);
        const Page page = sendPage();
        const std::string which = std::to_string(c.model) + "/" + std::to_string(c.resolution);
        EXPECT_EQ(scanState.decisions.requestedResolution, c.requested) << which;
        EXPECT_EQ(scanState.decisions.interpolateX, c.interpolateX) << which;
        EXPECT_EQ(scanState.decisions.interpolateY, c.interpolateY) << which;
        EXPECT_EQ(scanState.decisions.deviceResolution, c.device) << which;
        EXPECT_EQ(page[1], c.byte1) << which;
    }
}

TEST_F(ScanMode, AboveTheBaseWithoutTheHorizontalLimitIsHalvedButNotInterpolated) {
    useScanner({.modelCode = kModel300});
    // scanState holds a pointer to the profile, so this altered copy has to outlive sendPage. The
    // shared profile300 stays as it is for the other tests.
    ModelProfile unlimited = profile300;
    unlimited.horizontalLimitedToBase = 0;
    scanState.identity.profile = &unlimited;
    set16(attributes::resolution, 450);
    // 450 is above the base of 300, so the device runs at 225, and 225 x 100 / 300 is 75. The
    // halving does not depend on horizontalLimitedToBase; interpolateX does.
    EXPECT_EQ(sendPage()[1], 75);
    EXPECT_EQ(scanState.decisions.deviceResolution, 225);
    EXPECT_FALSE(scanState.decisions.interpolateX);
    EXPECT_FALSE(scanState.decisions.interpolateY);
}

TEST_F(ScanMode, SampleWidth) {
    struct Case {
        std::uint16_t bits;
        std::uint16_t bytesPerSample;
        bool bilevel;
    };
    // Fewer than four bits count as bi-level, 0 included, and more than eight take two bytes.
    // sampleBits keeps the requested number even then, so bilevel, not a comparison of sampleBits
    // with 1, tells the two kinds apart.
    for (const Case& c : {Case{1, 1, true}, Case{3, 1, true}, Case{4, 1, false}, Case{8, 1, false},
                          Case{9, 2, false}, Case{16, 2, false}, Case{0, 1, true}}) {
        useScanner();
        set16(attributes::bitsPerSample, c.bits);
        sendPage();
        EXPECT_EQ(scanState.decisions.sampleBits, c.bits);
        EXPECT_EQ(scanState.decisions.bytesPerSample, c.bytesPerSample) << c.bits;
        EXPECT_EQ(scanState.decisions.bilevel, c.bilevel) << c.bits;
    }
}

TEST_F(ScanMode, HalftoneChoice) {
    // patternData is compared by address, so a match shows that the decision points at the
    // caller's own array. That array has to live as long as the pattern is in use.
    static const std::uint8_t custom[15 * 15] = {7};
    struct Case {
        const char* name;
        std::uint16_t bits, kind, index, customSize;
        const std::uint8_t* customPattern;
        // 0x9B is 0x8B with bit 0x10 added, which marks an active custom pattern. Byte 4 carries
        // the index even where it selects nothing, as 200 does with the plain threshold.
        std::uint8_t byte0, byte4;
        bool plainThreshold, customActive;
        std::uint16_t patternSize;
        const std::uint8_t* patternData;
    };
    // Grey samples take the single threshold whatever the kind, and even a custom side of 16
    // passes there. For bi-level, kind 1 is the threshold and kind 4 the custom pattern, provided
    // it has both a side and bytes. The other cases take the built-in pattern at the index:
    // "custom of side 0" has index 7 and ends on built-in 7, whose side is 4.
    const Case cases[] = {
        {"grey", 8, 1, 5, 0, nullptr, 0x8B, 0x05, true, false, 1, singleThresholdPattern},
        {"grey ignores custom", 8, 4, 3, 4, custom, 0x8B, 0x03, true, false, 1, singleThresholdPattern},
        {"grey ignores a large custom", 8, 4, 3, 16, custom, 0x8B, 0x03, true, false, 1,
         singleThresholdPattern},
        {"threshold", 1, 1, 5, 0, nullptr, 0x8B, 0x05, true, false, 1, singleThresholdPattern},
        {"threshold, index out of range", 1, 1, 200, 0, nullptr, 0x8B, 200, true, false, 1,
         singleThresholdPattern},
        {"custom 4", 1, 4, 5, 4, custom, 0x9B, 0x05, false, true, 4, custom},
        {"custom 15", 3, 4, 2, 15, custom, 0x9B, 0x02, false, true, 15, custom},
        {"custom of side 0", 1, 4, 7, 0, custom, 0x8B, 0x07, false, false, 4, builtInPatternPointers[7]},
        {"custom without bytes", 1, 4, 4, 4, nullptr, 0x8B, 0x04, false, false, 6, builtInPatternPointers[4]},
        {"built-in 0", 1, 2, 0, 0, nullptr, 0x8B, 0x00, false, false, 8, builtInPatternPointers[0]},
        {"built-in 11", 1, 2, 11, 0, nullptr, 0x8B, 0x0B, false, false, 2, builtInPatternPointers[11]},
        {"kind 0 is built-in", 2, 0, 10, 3, custom, 0x8B, 0x0A, false, false, 3, builtInPatternPointers[10]},
    };
    for (const Case& c : cases) {
        useScanner();
        set16(attributes::bitsPerSample, c.bits);
        set16(attributes::halftoneKind, c.kind);
        set16(attributes::halftoneIndex, c.index);
        set16(attributes::customPatternSize, c.customSize);
        setPointer(attributes::customPattern, c.customPattern);
        const Page page = sendPage();
        EXPECT_EQ(page[0], c.byte0) << c.name;
        EXPECT_EQ(page[4], c.byte4) << c.name;
        EXPECT_EQ(scanState.decisions.plainThreshold, c.plainThreshold) << c.name;
        EXPECT_EQ(scanState.decisions.customPatternActive, c.customActive) << c.name;
        EXPECT_EQ(scanState.decisions.patternSize, c.patternSize) << c.name;
        EXPECT_EQ(scanState.decisions.patternData, c.patternData) << c.name;
    }
}

// A pattern that does not exist, or cannot reach the scanner, refuses the scan before the mode
// page goes out; every other decision of the pass is made all the same.
TEST_F(ScanMode, PatternsOutOfRangeAreRefused) {
    // Sixteen by sixteen, so that side 16 has real bytes behind it and is refused for its size
    // alone; 15 is accepted in HalftoneChoice.
    static const std::uint8_t custom[16 * 16] = {};
    struct Case {
        const char* name;
        std::uint16_t kind, index, customSize;
        const std::uint8_t* customPattern;
        bool customActive;
    };
    // The built-in patterns end at index 11. 0x100 has a low byte of 0, which would be a valid
    // index, so the range check has to look at the whole word. A custom kind without bytes falls
    // back to the built-in at its index, where 12 fails too.
    const Case cases[] = {
        {"built-in 12", 2, 12, 0, nullptr, false},
        {"built-in 0x100", 2, 0x100, 0, nullptr, false},
        {"built-in 0xFFFF", 3, 0xFFFF, 0, nullptr, false},
        {"custom without bytes, index 12", 4, 12, 4, nullptr, false},
        {"custom 16", 4, 5, 16, custom, true},
        {"custom 0xFFFF", 4, 5, 0xFFFF, custom, true},
    };
    for (const Case& c : cases) {
        useScanner();
        // A marker: a page built in the buffer ahead of the refusal would overwrite the first
        // 0xEE.
        std::memset(exchangeBuffer, 0xEE, 16);
        // 0x8E is 0x80 plus 14: modeBit7 together with the first of three colour passes, hence
        // pass type 2 and two passes left below.
        set16(attributes::mode, 0x8E);
        set16(attributes::resolution, 400);
        set16(attributes::bitsPerSample, 1);
        set16(attributes::halftoneKind, c.kind);
        set16(attributes::halftoneIndex, c.index);
        set16(attributes::customPatternSize, c.customSize);
        setPointer(attributes::customPattern, c.customPattern);
        set16(attributes::toneFlags, 0x80);
        EXPECT_EQ(sendScanMode(), STEP_BAD_PATTERN) << c.name;
        EXPECT_TRUE(transport.commands.empty()) << c.name;
        EXPECT_EQ(exchangeBuffer[0], 0xEE) << c.name;
        EXPECT_EQ(scanState.decisions.passType, 2) << c.name;
        EXPECT_TRUE(scanState.passes.multiPass) << c.name;
        EXPECT_EQ(scanState.passes.passesLeft, 2) << c.name;
        EXPECT_TRUE(scanState.decisions.modeBit7) << c.name;
        EXPECT_TRUE(scanState.decisions.toneBit7) << c.name;
        EXPECT_EQ(scanState.decisions.requestedResolution, 402) << c.name;
        EXPECT_TRUE(scanState.decisions.interpolateX) << c.name;
        EXPECT_TRUE(scanState.decisions.bilevel) << c.name;
        EXPECT_FALSE(scanState.decisions.plainThreshold) << c.name;
        EXPECT_EQ(scanState.decisions.customPatternActive, c.customActive) << c.name;
        // A refused built-in leaves the single threshold as pattern although plainThreshold is
        // false. For a refused custom pattern the size and data are not pinned.
        if (!c.customActive) {
            EXPECT_EQ(scanState.decisions.patternSize, 1) << c.name;
            EXPECT_EQ(scanState.decisions.patternData, singleThresholdPattern) << c.name;
        }
    }
}

TEST_F(ScanMode, SignedListPositionsOfBytesTwoAndThree) {
    struct Case {
        std::int32_t paramC, paramA;
        std::uint8_t byte2, byte3;
    };
    // Byte 2 is (paramC + 21) / 3 and byte 3 is (paramA + 49) / 7, truncated toward zero and cut
    // to the low byte. The offset is added before dividing: -14 gives 7 / 3 = 2, whereas -14 / 3 +
    // 7 would give 3. -23 gives -2 / 3 = 0, and -24 gives -1, sent as 0xFF. 1000 gives 340, or
    // 0x154, sent as 0x54. The addition wraps at 32 bits: INT_MAX + 21 becomes -2147483628, a
    // third of which is -715827876, with low byte 92.
    const Case cases[] = {
        {0, 0, 7, 7},
        {-18, -42, 1, 1},
        {699, 49, 240, 14},
        {-21, -49, 0, 0},
        {-22, -50, 0, 0},
        {-23, -55, 0, 0},
        {-24, -56, 0xFF, 0xFF},
        {-25, -57, 0xFF, 0xFF},
        {-15, -35, 2, 2},
        {-14, -34, 2, 2},
        {1000, 2000, 0x54, 0x24},
        {INT_MAX, INT_MAX, 92, 117},
        {INT_MIN, INT_MIN, 93, 117},
    };
    for (const Case& c : cases) {
        useScanner();
        setI32(attributes::channelParamC, c.paramC);
        setI32(attributes::channelParamA, c.paramA);
        const Page page = sendPage();
        EXPECT_EQ(page[2], c.byte2) << c.paramC;
        EXPECT_EQ(page[3], c.byte3) << c.paramA;
    }
}

TEST_F(ScanMode, PageCode) {
    ModelProfile extra = profile300;
    extra.extraCapabilityFlags = 0x10000;
    struct Case {
        const ModelProfile* profile;
        std::uint16_t pageCodeWord, toneFlags;
        std::uint8_t byte5;
    };
    // Without the extra capability the words 2, 4, 8 and 16 give codes 2, 3, 4 and 5, the other
    // words tried give 1, and toneFlags plays no part. With capability bit 0x10000 the word is
    // ignored and bit 0x100 of toneFlags chooses between 1 and 2.
    const Case cases[] = {
        {&profile300, 1, 0, 1},      {&profile300, 0, 0, 1}, {&profile300, 3, 0, 1},  {&profile300, 2, 0, 2},
        {&profile300, 4, 0, 3},      {&profile300, 8, 0, 4}, {&profile300, 16, 0, 5}, {&profile300, 32, 0, 1},
        {&profile300, 16, 0x100, 5}, {&extra, 16, 0, 1},     {&extra, 16, 0x100, 2},  {&extra, 1, 0x1FF, 2},
    };
    for (const Case& c : cases) {
        useScanner();
        scanState.identity.profile = c.profile;
        set16(attributes::pageCodeWord, c.pageCodeWord);
        set16(attributes::toneFlags, c.toneFlags);
        EXPECT_EQ(sendPage()[5], c.byte5) << c.pageCodeWord << " " << c.toneFlags;
    }
}

TEST_F(ScanMode, ToneLevels) {
    // Shadow, midpoint and highlight of channel entries 0, 1, 2; the second byte of each is noise.
    static const std::uint8_t levels[18] = {10,   0xAA, 20,   0xAA, 30,   0xAA, 50,   0xAA, 60,
                                            0xAA, 70,   0xAA, 200,  0xAA, 210,  0xAA, 220,  0xAA};
    struct Case {
        const std::uint8_t* levels;
        // Each bit takes one level from the table: 0x01 the shadow, 0x02 the midpoint, 0x04 the
        // highlight. Otherwise the shadow is 0, the highlight 255, and the midpoint the middle of
        // the two in force, rounded up: 10 and 255 give 265 / 2, so 133. Without a table the flags
        // have no effect.
        std::uint16_t flags;
        std::uint16_t mode;
        // Modes 4 and 8 read entries 1 and 2 only during a multi-pass scan; mode 8 on its own
        // reads entry 0.
        bool multiPass;
        std::uint8_t shadow, highlight, midpoint;
    };
    const Case cases[] = {
        {nullptr, 0x07, 1, false, 0, 255, 128}, {levels, 0x00, 1, false, 0, 255, 128},
        {levels, 0x05, 1, false, 10, 200, 105}, {levels, 0x07, 1, false, 10, 200, 50},
        {levels, 0x01, 1, false, 10, 255, 133}, {levels, 0x04, 1, false, 0, 200, 100},
        {levels, 0x02, 1, false, 0, 255, 50},   {levels, 0x07, 4, true, 20, 210, 60},
        {levels, 0x05, 8, true, 30, 220, 125},  {levels, 0x07, 8, false, 10, 200, 50},
    };
    for (const Case& c : cases) {
        useScanner();
        scanState.passes.multiPass = c.multiPass;
        setPointer(attributes::toneLevels, c.levels);
        set16(attributes::toneFlags, c.flags);
        set16(attributes::mode, c.mode);
        const Page page = sendPage();
        EXPECT_EQ(page[6], c.shadow) << c.flags << " mode " << c.mode;
        EXPECT_EQ(page[7], c.highlight) << c.flags << " mode " << c.mode;
        EXPECT_EQ(page[10], c.midpoint) << c.flags << " mode " << c.mode;
    }
}

TEST_F(ScanMode, PassDecoding) {
    // Bit 0x01 wins over the other pass bits and ends a colour scan, and a mode of 0 does the
    // same. 14 starts a colour scan: it copies the block and leaves two passes to go. 2, 4 or 8
    // alone is a single pass that leaves multiPass and passesLeft as found. Bits 0x70 are ignored,
    // so 0x78 decodes as 8, and 0x80 only sets modeBit7.
    struct Case {
        std::uint16_t mode;
        bool multiPassBefore;
        std::uint16_t passType, channelIndex, passesLeft;
        bool multiPass, modeBit7, copied;
    };
    // passesLeft starts at 1 so that "unchanged" shows.
    const Case cases[] = {
        {1, true, 1, 0, 0, false, false, false},  {0x0F, true, 1, 0, 0, false, false, false},
        {0, false, 1, 0, 0, false, false, false}, {0x81, true, 1, 0, 0, false, true, false},
        {2, true, 2, 0, 1, true, false, false},   {2, false, 2, 0, 1, false, false, false},
        {4, true, 4, 1, 1, true, false, false},   {4, false, 4, 0, 1, false, false, false},
        {8, true, 8, 2, 1, true, false, false},   {0x78, false, 8, 0, 1, false, false, false},
        {14, false, 2, 0, 2, true, false, true},  {0x8E, true, 2, 0, 2, true, true, true},
    };
    for (const Case& c : cases) {
        useScanner();
        set16(attributes::mode, c.mode);
        scanState.passes.multiPass = c.multiPassBefore;
        scanState.passes.passesLeft = 1;
        std::memset(scanState.passes.passCopy, 0xEE, sizeof scanState.passes.passCopy);
        sendPage();
        EXPECT_EQ(scanState.decisions.passType, c.passType) << c.mode;
        EXPECT_EQ(scanState.decisions.channelIndex, c.channelIndex) << c.mode;
        EXPECT_EQ(scanState.passes.passesLeft, c.passesLeft) << c.mode;
        EXPECT_EQ(scanState.passes.multiPass, c.multiPass) << c.mode;
        EXPECT_EQ(scanState.decisions.modeBit7, c.modeBit7) << c.mode;
        // The copy equals the block, mode word 14 included, so a later pass has to replace that
        // word or it would start the colour scan afresh.
        if (c.copied)
            EXPECT_EQ(std::memcmp(scanState.passes.passCopy, block.data(), 100), 0) << c.mode;
        else
            EXPECT_EQ(scanState.passes.passCopy[50], 0xEE) << c.mode;
    }
}

// The later passes run on the copy with the mode word replaced and take their own channel entry.
TEST_F(ScanMode, LaterPassesOfAColourScanUseTheirChannelEntry) {
    static const std::uint8_t levels[18] = {1, 0, 2, 0, 3, 0, 40, 0, 50, 0, 60, 0, 100, 0, 110, 0, 120, 0};
    useScanner();
    // The entries step by 3 and -7, the divisors of bytes 2 and 3, so each pass moves byte 2 up by
    // one and byte 3 down by one: 7, 8, 9 and 7, 6, 5.
    for (int c = 0; c < 3; ++c) {
        setI32(attributes::channelParamC + 4 * c, 3 * c);
        setI32(attributes::channelParamA + 4 * c, -7 * c);
    }
    setPointer(attributes::toneLevels, levels);
    set16(attributes::toneFlags, 0x07);
    set16(attributes::mode, 14);
    // Mode 14 has to run first: it fills passCopy and sets multiPass, without which modes 4 and 8
    // would read entry 0.
    EXPECT_EQ(sendPage(), (Page{0x8B, 0x64, 7, 7, 5, 1, 1, 100, 0xD2, 0x0F, 40}));
    scanState.attributes = scanState.passes.passCopy;
    putLE16(scanState.passes.passCopy, attributes::mode, 4);
    EXPECT_EQ(sendPage(), (Page{0x8B, 0x64, 8, 6, 5, 1, 2, 110, 0xD2, 0x0F, 50}));
    EXPECT_EQ(scanState.decisions.channelIndex, 1);
    putLE16(scanState.passes.passCopy, attributes::mode, 8);
    EXPECT_EQ(sendPage(), (Page{0x8B, 0x64, 9, 5, 5, 1, 3, 120, 0xD2, 0x0F, 60}));
    EXPECT_EQ(scanState.decisions.passType, 8);
    EXPECT_EQ(scanState.decisions.channelIndex, 2);
}

TEST_F(ScanMode, DecisionsStandWhenTheCommandFails) {
    useScanner();
    set16(attributes::mode, 14);
    set16(attributes::resolution, 1200);
    // Status 2 makes the command fail after the decisions are made. They are not rolled back, so
    // their values do not prove that the scanner has received the page.
    transport.queue(OP_MODE_SELECT, {2, {}});
    EXPECT_EQ(sendScanMode(), STEP_TRANSPORT_FAILURE);
    EXPECT_TRUE(scanState.passes.multiPass);
    EXPECT_EQ(scanState.passes.passesLeft, 2);
    EXPECT_TRUE(scanState.decisions.interpolateY);
    EXPECT_EQ(scanState.decisions.deviceResolution, 300);
}

}  // namespace
}  // namespace quillon::test
