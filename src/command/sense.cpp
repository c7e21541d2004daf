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

constexpr BitCode kClass81[] = {{1, 0x01, -100}, {1, 0x02, -101}};
constexpr BitCode kClass82[] = {{1, 0x01, -200}, {1, 0x02, -201}, {1, 0x04, -202}, {1, 0x10, -203},
                                {1, 0x20, -204}, {1, 0x40, -205}, {1, 0x80, -206}, {2, 0x01, -207}};
constexpr BitCode kClass83[] = {{1, 0x01, -300}, {1, 0x02, -301}, {1, 0x04, -302}, {1, 0x08, -303},
                                {1, 0x10, -304}, {1, 0x20, -305}, {1, 0x40, -306}, {1, 0x80, -307},
                                {2, 0x01, -308}, {2, 0x02, -309}, {2, 0x04, -310}, {2, 0x08, -311},
                                {2, 0x10, -312}};
constexpr BitCode kClass84[] = {{1, 0x01, -400}, {1, 0x04, -401}};

constexpr SenseClass kClasses[] = {
    {nullptr, 0, -1},                                       // 0x80
    {kClass81, static_cast<int>(std::size(kClass81)), -2},  // 0x81
    {kClass82, static_cast<int>(std::size(kClass82)), -3},  // 0x82
    {kClass83, static_cast<int>(std::size(kClass83)), -4},  // 0x83
    {kClass84, static_cast<int>(std::size(kClass84)), -5},  // 0x84
};

constexpr std::int32_t kUnknownClass = -6;

}  // namespace

std::int32_t decodeSense(std::uint8_t classByte, std::uint8_t detail1, std::uint8_t detail2) {
    if (classByte < 0x80 || classByte > 0x84) return kUnknownClass;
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
            return kUnknownClass;  // the scanner's sense cannot be had; no second fetch
        case STEP_TRANSPORT_FAILURE:
            return STATUS_TRANSPORT_FAILURE;
        default:
            // The busy time-out and other results of the request itself, as any step's.
            return static_cast<std::int16_t>(result);
    }
}

}  // namespace quillon
