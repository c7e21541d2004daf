// The 16-bit result of every internal step and the statuses a host reads back.
#pragma once

#include <cstdint>

namespace quillon {

// Only the low 16 bits of a step's result count, also where one travels in a wider value.
using StepResult = std::uint16_t;

inline constexpr StepResult STEP_OK = 0;
inline constexpr StepResult STEP_CHECK_CONDITION = 1;
inline constexpr StepResult STEP_TRANSPORT_FAILURE = 2;
inline constexpr StepResult STEP_BUSY = 3;                // never leaves the command executor
inline constexpr StepResult STEP_OUT_OF_MEMORY = 0xFC11;  // -1007
inline constexpr StepResult STEP_NOT_SUPPORTED = 0xFC12;  // -1006
inline constexpr StepResult STEP_MODEL_CHANGED = 0xFC13;  // -1005
inline constexpr StepResult STEP_DATA_TIMEOUT = 0xFC16;   // -1002
// The library's own failures beyond the classic set (docs/decisions.md says when each occurs).
inline constexpr StepResult STEP_NOT_IDENTIFIED = 0xFC10;  // -1008: no scanner identified yet
inline constexpr StepResult STEP_BUSY_TIMEOUT = 0xFC0F;    // -1009: the scanner never stopped being busy
inline constexpr StepResult STEP_BAD_PATTERN =
    0xFC0E;  // -1010: halftone index or custom pattern side out of range
inline constexpr StepResult STEP_BAD_GEOMETRY = 0xFC0D;  // -1011: the pass's geometry cannot be delivered
inline constexpr StepResult STEP_BAD_SAMPLE_WIDTH =
    0xFC0C;  // -1012: two-byte samples of a width the scanner cannot be asked for
inline constexpr StepResult STEP_BAD_CHANNEL_VALUE =
    0xFC0B;  // -1013: a per-channel value that would reach the scanner as another one

inline constexpr std::int32_t STATUS_SUCCESS = 1;
inline constexpr std::int32_t STATUS_LINES_DELIVERED = 0;
inline constexpr std::int32_t STATUS_DATA_TIMEOUT = -1002;
inline constexpr std::int32_t STATUS_NO_SCAN = -1003;
inline constexpr std::int32_t STATUS_TRANSPORT_FAILURE = -1004;
inline constexpr std::int32_t STATUS_MODEL_CHANGED = -1005;
inline constexpr std::int32_t STATUS_NOT_SUPPORTED = -1006;
inline constexpr std::int32_t STATUS_OUT_OF_MEMORY = -1007;
inline constexpr std::int32_t STATUS_NOT_IDENTIFIED = -1008;
inline constexpr std::int32_t STATUS_BUSY_TIMEOUT = -1009;
inline constexpr std::int32_t STATUS_BAD_PATTERN = -1010;
inline constexpr std::int32_t STATUS_BAD_GEOMETRY = -1011;
inline constexpr std::int32_t STATUS_BAD_SAMPLE_WIDTH = -1012;
inline constexpr std::int32_t STATUS_BAD_CHANNEL_VALUE = -1013;

}  // namespace quillon
