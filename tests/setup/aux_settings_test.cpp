/*
 * Checks the bytes that sendExtendedSettings and sendScanOptions send for given scanner features
 * and attribute values. Each test sets up a scanner and a block, runs sendScanMode because both
 * steps rely on its decisions, and clears the recorded commands so that only the step under test
 * is seen. The helpers extendedList and optionsByte then run a step, check the fixed parts of its
 * one command and return the part that varies. They clear the record again, so they can be called
 * in turn.
 */
#include "setup/aux_settings.h"

#include <gtest/gtest.h>

#include "setup/scan_mode.h"
#include "setup_fixture.h"

namespace quillon::test {
namespace {

// A scanner with both commands: inquiry byte 71 is 1 and byte 63 has bit 0x02.
constexpr InquiryFields kBothFeatures{.options = 0x02, .extended = 1};

class AuxSettings : public SetupStep {
protected:
    // The decisions of the mode step are in place before these steps run.
    void prepare(const InquiryFields& fields = kBothFeatures) {
        useScanner(fields);
        ASSERT_EQ(sendScanMode(), STEP_OK);
        transport.commands.clear();
    }
    std::vector<std::uint8_t> extendedList() {
        EXPECT_EQ(sendExtendedSettings(), STEP_OK);
        const RecordedCommand& command = onlyCommand();
        // Byte 4 of the command, 0x0A, announces the 10 bytes of data that follow it.
        EXPECT_EQ(command.bytes, (std::vector<std::uint8_t>{0x16, 0, 0, 0, 0x0A, 0}));
        EXPECT_EQ(command.inLength, 0u);
        EXPECT_EQ(command.outLength, 10u);
        // The list is copied out before the record it belongs to is cleared.
        std::vector<std::uint8_t> list = command.outData;
        transport.commands.clear();
        return list;
    }
    std::uint8_t optionsByte() {
        EXPECT_EQ(sendScanOptions(), STEP_OK);
        const RecordedCommand& command = onlyCommand();
        EXPECT_EQ(command.inLength, 0u);
        EXPECT_EQ(command.outLength, 0u);
        EXPECT_EQ(command.bytes.size(), 6u);
        // A command of the wrong length has already failed above. Returning 0 avoids reading past
        // its end.
        const std::uint8_t byte4 = command.bytes.size() == 6 ? command.bytes[4] : 0;
        if (command.bytes.size() == 6) {
            std::vector<std::uint8_t> others = command.bytes;
            // With byte 4 blanked, the rest can be compared as a whole, so a stray bit elsewhere
            // in the command fails too.
            others[4] = 0;
            EXPECT_EQ(others, (std::vector<std::uint8_t>{0x10, 0, 0, 0, 0, 0}));
        }
        transport.commands.clear();
        return byte4;
    }
};

TEST_F(AuxSettings, AbsentFeaturesSendNothing) {
    for (const InquiryFields& fields :
         {InquiryFields{.options = 0xFD, .extended = 0}, InquiryFields{.options = 0x01, .extended = 2}}) {
        prepare(fields);
        EXPECT_EQ(sendExtendedSettings(), STEP_OK);
        EXPECT_EQ(sendScanOptions(), STEP_OK);
        EXPECT_TRUE(transport.commands.empty());
    }
}

TEST_F(AuxSettings, DefaultBlock) {
    prepare();
    EXPECT_EQ(extendedList(), std::vector<std::uint8_t>(10, 0));
    // This is 0xF0 plus bit 0x02, the bit that ScanOptionBits ties to tone flag 0x20.
    EXPECT_EQ(optionsByte(), 0xF2);
}

TEST_F(AuxSettings, ExtendedSettingsBytes) {
    struct Case {
        std::int32_t paramB;
        std::uint16_t sampleBits, toneFlags;
        std::vector<std::uint8_t> list;
    };
    // Byte 1 is the low byte of paramB, so -100 gives 0x9C and 0x1234 gives 0x34. Byte 2 is 1, 2
    // or 4 for 4, 10 or 12 bits and 0 for the other widths tried. Byte 3 follows tone flag 0x40
    // alone: 0xFFBF sets all the others and leaves it 0.
    const Case cases[] = {
        {-100, 8, 0, {0, 0x9C, 0, 0, 0, 0, 0, 0, 0, 0}}, {-1, 8, 0, {0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
        {100, 8, 0, {0, 0x64, 0, 0, 0, 0, 0, 0, 0, 0}},  {0x1234, 8, 0, {0, 0x34, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0, 4, 0, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},       {0, 10, 0, {0, 0, 2, 0, 0, 0, 0, 0, 0, 0}},
        {0, 12, 0, {0, 0, 4, 0, 0, 0, 0, 0, 0, 0}},      {0, 1, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0, 16, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},      {0, 8, 0x40, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {0, 8, 0xFFBF, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        useScanner(kBothFeatures);
        setI32(attributes::channelParamB, c.paramB);
        set16(attributes::bitsPerSample, c.sampleBits);
        set16(attributes::toneFlags, c.toneFlags);
        ASSERT_EQ(sendScanMode(), STEP_OK);
        transport.commands.clear();
        EXPECT_EQ(extendedList(), c.list) << c.paramB << " " << c.sampleBits << " " << c.toneFlags;
    }
}

TEST_F(AuxSettings, LaterPassesTakeTheirOwnChannelEntry) {
    useScanner(kBothFeatures);
    // The entries are 32 bits wide, one for each colour pass, hence the steps of 4.
    setI32(attributes::channelParamB + 0, 1);
    setI32(attributes::channelParamB + 4, -2);
    setI32(attributes::channelParamB + 8, 3);
    set16(attributes::mode, 14);
    ASSERT_EQ(sendScanMode(), STEP_OK);
    transport.commands.clear();
    EXPECT_EQ(extendedList()[1], 1);
    // Later passes read the pass copy, so the mode is changed there. Mode 4 must pick the second
    // entry, where -2 becomes 0xFE, and mode 8 the third.
    scanState.attributes = scanState.passes.passCopy;
    for (std::uint16_t mode : {4, 8}) {
        putLE16(scanState.passes.passCopy, attributes::mode, mode);
        ASSERT_EQ(sendScanMode(), STEP_OK);
        transport.commands.clear();
        EXPECT_EQ(extendedList()[1], mode == 4 ? 0xFE : 3);
    }
}

TEST_F(AuxSettings, ScanOptionBits) {
    struct Case {
        std::uint16_t mode, modeFlags, toneFlags;
        bool alternate, monoOptionEnabled;
        std::uint8_t byte4;
    };
    // The high half is 0xF in each case. Bit 0x01 needs mode 1, mode flag 0x02 and
    // monoOptionEnabled together. Bits 0x02 and 0x08 follow tone flags 0x20 and 0x80, and bit 0x04
    // the alternate area. Tone flags 0xFF5F with the alternate area therefore give 0xF4.
    const Case cases[] = {
        {1, 0x02, 0xA0, true, true, 0xFF}, {1, 0, 0, false, false, 0xF0},
        {1, 0x02, 0, false, true, 0xF1},   {1, 0x02, 0, false, false, 0xF0},
        {1, 0xFD, 0, false, true, 0xF0},   {2, 0x02, 0, false, true, 0xF0},
        {4, 0x02, 0xA0, true, true, 0xFE}, {14, 0x02, 0, false, true, 0xF0},
        {0, 0, 0x80, false, false, 0xF8},  {1, 0, 0x20, false, false, 0xF2},
        {1, 0, 0xFF5F, true, false, 0xF4},
    };
    for (const Case& c : cases) {
        useScanner(kBothFeatures);
        set16(attributes::mode, c.mode);
        set16(attributes::modeFlags, c.modeFlags);
        set16(attributes::toneFlags, c.toneFlags);
        ASSERT_EQ(sendScanMode(), STEP_OK);
        transport.commands.clear();
        // Set after the mode step, so that the options step sees the table's values whatever that
        // step decided.
        scanState.decisions.alternateArea = c.alternate;
        scanState.identity.monoOptionEnabled = c.monoOptionEnabled;
        EXPECT_EQ(optionsByte(), c.byte4)
            << "mode " << c.mode << " flags " << c.modeFlags << " tone " << c.toneFlags;
    }
}

TEST_F(AuxSettings, CommandResultsArePassedOn) {
    prepare();
    // The queued results 1 and 2 must come back as two different step results, not as one general
    // failure.
    transport.queue(OP_EXTENDED_SETTINGS, {1, {}});
    transport.queue(OP_SCAN_OPTIONS, {2, {}});
    EXPECT_EQ(sendExtendedSettings(), STEP_CHECK_CONDITION);
    EXPECT_EQ(sendScanOptions(), STEP_TRANSPORT_FAILURE);
}

}  // namespace
}  // namespace quillon::test
