/*
 * Runs vInitializeScanner against a scripted transport and checks the device information block and
 * the scanState.identity it leaves. The call attaches, sends TEST UNIT READY and then INQUIRY, and
 * a failure of either ends it with the status converted from that result. The INQUIRY answer is
 * used in steps, so an answer refused for its device type leaves the revision at zero, while one
 * refused for its model code has the revision filled in. Answers are queued before the call; a
 * TEST UNIT READY with nothing queued succeeds.
 */
#include <gtest/gtest.h>

#include "command/sense.h"
#include "common/block_layout.h"
#include "common/byte_fields.h"
#include "common/scan_state.h"
#include "device/model_profile.h"
#include "driver_fixture.h"
#include "interface/exports.h"
#include "platform/calling_convention.h"

namespace quillon::test {
namespace {

class Identify : public DriverTest {
protected:
    std::vector<std::uint8_t> initialize(const InquiryFields& fields) {
        transport.queue(OP_INQUIRY, {0, inquiryData(fields)});
        auto block = freshBlock(deviceinfo::size);
        // Bytes the driver must not write: they are marked here so that a test can see the marks
        // survive the call.
        for (std::size_t i : {0u, 1u, 6u, 7u, 8u, 9u, 20u, 21u}) block[i] = 0xEE;
        putLE16(block.data(), deviceinfo::deviceSelectorA, 3);
        putLE16(block.data(), deviceinfo::deviceSelectorB, 5);
        vInitializeScanner(block.data());
        return block;
    }
    static std::uint16_t field(const std::vector<std::uint8_t>& block, std::size_t offset) {
        return getLE16(block.data(), offset);
    }
};

TEST_F(Identify, ReportsTheModelAndTheListSizes) {
    auto block = initialize({});
    EXPECT_EQ(statusOf(block), 1);
    // The two selectors set by initialize come back in the attach call with B (5) ahead of A (3).
    EXPECT_EQ(transport.attaches, (std::vector<std::array<std::uint16_t, 4>>{{7, 5, 3, 1}}));
    ASSERT_EQ(transport.commands.size(), 2u);
    EXPECT_EQ(transport.commands[0].bytes, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(transport.commands[0].timeoutSeconds, 1);
    // The allocation length 0x60 in the command has to agree with the 96 bytes of input the
    // transport is asked for.
    EXPECT_EQ(transport.commands[1].bytes, (std::vector<std::uint8_t>{0x12, 0, 0, 0, 0x60, 0}));
    EXPECT_EQ(transport.commands[1].inLength, 96u);
    EXPECT_EQ(transport.commands[1].outLength, 0u);
    EXPECT_EQ(field(block, deviceinfo::modelId), 21);
    EXPECT_EQ(field(block, deviceinfo::optionFlags), 1);
    EXPECT_EQ(field(block, deviceinfo::productRevision), 256);
    EXPECT_EQ(field(block, deviceinfo::listACount), 14);
    EXPECT_EQ(field(block, deviceinfo::listBCount), 201);
    EXPECT_EQ(field(block, deviceinfo::listCCount), 240);
    EXPECT_EQ(field(block, deviceinfo::resolutionListCount), 250);
    EXPECT_EQ(field(block, deviceinfo::halftoneListCount), 12);
    for (std::size_t i : {0u, 1u, 6u, 7u, 8u, 9u, 20u, 21u}) EXPECT_EQ(block[i], 0xEE) << "byte " << i;
    EXPECT_EQ(scanState.identity.profile, &profile300);
}

TEST_F(Identify, ModelCodesSelectProfiles) {
    struct Case {
        std::uint8_t code;
        const ModelProfile* profile;
        std::uint16_t modelId;
    };
    for (const Case& c :
         {Case{0x50, &profile300, 21}, Case{0x64, &profile300, 21}, Case{0x57, &profile600, 9}}) {
        auto block = initialize({.modelCode = c.code});
        EXPECT_EQ(statusOf(block), 1);
        EXPECT_EQ(scanState.identity.profile, c.profile);
        EXPECT_EQ(scanState.identity.modelCode, c.code);
        EXPECT_EQ(field(block, deviceinfo::modelId), c.modelId);
    }
}

// Also pins that the revision is reported for an unknown model, while the model id and the list
// counts stay zero.
TEST_F(Identify, UnknownModelKeepsTheEarlierProfile) {
    auto block = initialize({.revision = "2.13", .modelCode = 0x41});
    EXPECT_EQ(statusOf(block), -1006);
    EXPECT_EQ(scanState.identity.profile, nullptr);
    EXPECT_EQ(scanState.identity.modelCode, 0x41);
    EXPECT_EQ(field(block, deviceinfo::productRevision), 525);
    EXPECT_EQ(field(block, deviceinfo::modelId), 0);
    EXPECT_EQ(field(block, deviceinfo::listACount), 0);

    // With a profile already chosen, a later unknown model reports its failure but does not clear
    // the pointer, so profile600 stays in place.
    initialize({.modelCode = 0x57});
    block = initialize({.modelCode = 0x41});
    EXPECT_EQ(scanState.identity.profile, &profile600);
}

TEST_F(Identify, NotAScanner) {
    auto block = initialize({.deviceType = 3});
    EXPECT_EQ(statusOf(block), -1006);
    EXPECT_EQ(field(block, deviceinfo::productRevision), 0);
}

TEST_F(Identify, ProductRevision) {
    struct Case {
        const char* text;
        std::uint16_t value;
    };
    // The value is the first digit times 256 plus the two decimals as a number: "2.13" gives 2 *
    // 256 + 13 = 525. A last character that is no digit counts as 0, so "1.2A" gives 256 + 20. A
    // blank in the tens place enters with its character value: (32 - 48) * 10 = -160, and 256 -
    // 160 = 96.
    for (const Case& c : {Case{"1.00", 256}, Case{"2.13", 525}, Case{"1.2A", 276}, Case{"1.05", 261},
                          Case{"1.0 ", 256}, Case{"0.99", 99}, Case{"1. 0", 96}}) {
        auto block = initialize({.revision = c.text});
        EXPECT_EQ(field(block, deviceinfo::productRevision), c.value) << c.text;
    }
}

TEST_F(Identify, OptionByteAndSupportFlags) {
    struct Case {
        std::uint8_t options;
        std::uint8_t extended;
        std::uint16_t optionFlags;
        bool mono;
        bool scanOptions;
        bool extendedSettings;
    };
    // Bit 0 of the flags is set in every case. Option bit 0x04 adds 64, and 0x08 adds 128 and
    // enables mono. Bit 0x40 adds 32 only where 0x04 is clear, so 0x45 gives 65 and 0x40 gives 33.
    // Bit 0x02 goes with the scan options, and bit 0 of the extended byte with the extended
    // settings: 1 sets them, 2 does not.
    const Case cases[] = {{0x45, 0, 65, false, false, false}, {0x4D, 0, 193, true, false, false},
                          {0x40, 0, 33, false, false, false}, {0x41, 1, 33, false, false, true},
                          {0x02, 2, 1, false, true, false},   {0x0F, 1, 193, true, true, true}};
    for (const Case& c : cases) {
        auto block = initialize({.options = c.options, .extended = c.extended});
        EXPECT_EQ(field(block, deviceinfo::optionFlags), c.optionFlags) << int(c.options);
        EXPECT_EQ(scanState.identity.monoOptionEnabled, c.mono) << int(c.options);
        EXPECT_EQ(scanState.identity.scanOptionsSupported, c.scanOptions) << int(c.options);
        EXPECT_EQ(scanState.identity.extendedSettingsSupported, c.extendedSettings) << int(c.options);
    }
}

TEST_F(Identify, CheckConditionOnTheFirstCommandIsDecodedAndStopsTheCall) {
    transport.queue(OP_TEST_UNIT_READY, {1, {}});
    transport.queue(OP_REQUEST_SENSE, {0, senseData(0x82, 0x08, 0x01)});
    auto block = freshBlock(deviceinfo::size);
    vInitializeScanner(block.data());
    EXPECT_EQ(statusOf(block), SENSE_82_B2_01);
    // INQUIRY must not follow: the sense is fetched and the call ends there.
    EXPECT_EQ(transport.opcodes(), (std::vector<std::uint8_t>{OP_TEST_UNIT_READY, OP_REQUEST_SENSE}));
}

TEST_F(Identify, TransportFailuresOfEitherCommand) {
    struct Case {
        std::uint8_t failing;
        std::uint32_t result;
        std::int32_t status;
    };
    // The last case carries upper bits, 0x10009, and still gives 9, as just the low word is
    // converted.
    for (const Case& c : {Case{OP_TEST_UNIT_READY, 2, -1004}, Case{OP_INQUIRY, 2, -1004},
                          Case{OP_TEST_UNIT_READY, 9, 9}, Case{OP_INQUIRY, 0x10009, 9}}) {
        transport.queue(c.failing, {c.result, {}});
        auto block = freshBlock(deviceinfo::size);
        vInitializeScanner(block.data());
        EXPECT_EQ(statusOf(block), c.status);
        EXPECT_EQ(field(block, deviceinfo::modelId), 0);
    }
}

}  // namespace
}  // namespace quillon::test
