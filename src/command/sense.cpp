#include "command/sense.h"

#include <iterator>

#include "command/command_table.h"
#include "command/executor.h"

namespace quillon {

namespace {

struct BitCode {
    std::uint8_t byteIndex;  // 1 or 2
    std::uint8_t bit;
    std::int16_t code;
};

struct SenseClass {
    const BitCode* tests;
    int testCount;
    std::int16_t fallback;  // when no test held
};

// Each group's rows in the order they are tested: the first that holds wins, so a row's place
// matters where the scanner sets several bits at once.
constexpr BitCode kClass81[] = {{1, 0x01, SENSE_81_B1_01}, {1, 0x02, SENSE_81_B1_02}};
constexpr BitCode kClass82[] = {{1, 0x01, SENSE_82_B1_01}, {1, 0x02, SENSE_82_B1_02},
                                {1, 0x04, SENSE_82_B1_04}, {1, 0x10, SENSE_82_B1_10},
                                {1, 0x20, SENSE_82_B1_20}, {1, 0x40, SENSE_82_B1_40},
                                {1, 0x80, SENSE_82_B1_80}, {2, 0x01, SENSE_82_B2_01}};
constexpr BitCode kClass83[] = {
    {1, 0x01, SENSE_83_B1_01}, {1, 0x02, SENSE_83_B1_02}, {1, 0x04, SENSE_83_B1_04},
    {1, 0x08, SENSE_83_B1_08}, {1, 0x10, SENSE_83_B1_10}, {1, 0x20, SENSE_83_B1_20},
    {1, 0x40, SENSE_83_B1_40}, {1, 0x80, SENSE_83_B1_80}, {2, 0x01, SENSE_83_B2_01},
    {2, 0x02, SENSE_83_B2_02}, {2, 0x04, SENSE_83_B2_04}, {2, 0x08, SENSE_83_B2_08},
    {2, 0x10, SENSE_83_B2_10}};
constexpr BitCode kClass84[] = {{1, 0x01, SENSE_84_B1_01}, {1, 0x04, SENSE_84_B1_04}};

constexpr SenseClass kClasses[] = {
    {nullptr, 0, SENSE_80},                                       // 0x80
    {kClass81, static_cast<int>(std::size(kClass81)), SENSE_81},  // 0x81
    {kClass82, static_cast<int>(std::size(kClass82)), SENSE_82},  // 0x82
    {kClass83, static_cast<int>(std::size(kClass83)), SENSE_83},  // 0x83
    {kClass84, static_cast<int>(std::size(kClass84)), SENSE_84},  // 0x84
};

}  // namespace

std::int32_t decodeSense(std::uint8_t classByte, std::uint8_t detail1, std::uint8_t detail2) {
    if (classByte < 0x80 || classByte > 0x84) return SENSE_UNKNOWN_CLASS;
    const SenseClass& group = kClasses[classByte - 0x80];
    for (int i = 0; i < group.testCount; ++i) {
        const BitCode& test = group.tests[i];
        std::uint8_t detail = test.byteIndex == 1 ? detail1 : detail2;
        if ((detail & test.bit) != 0) return test.code;  // the first test that holds wins
    }
    return group.fallback;
}

std::int32_t interpretSense() {
    setExchangeLengths(4, 0);
    // Bytes the scanner did not send must not pass for its sense: an earlier command's are
    // cleared first, so a transfer that moved nothing decodes as no known class.
    for (int i = 0; i < 4; ++i) exchangeBuffer[i] = 0;
    const StepResult result = runCommand(SLOT_REQUEST_SENSE);
    switch (result) {
        case STEP_OK:
            return decodeSense(exchangeBuffer[0], exchangeBuffer[1], exchangeBuffer[2]);
        case STEP_CHECK_CONDITION:
            return SENSE_UNKNOWN_CLASS;  // the scanner's sense cannot be had; no second fetch
        case STEP_TRANSPORT_FAILURE:
            return STATUS_TRANSPORT_FAILURE;
        default:
            // The busy time-out and other results of the request itself, as any step's.
            return static_cast<std::int16_t>(result);
    }
}

}  // namespace quillon
