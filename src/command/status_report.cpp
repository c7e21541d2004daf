#include "command/status_report.h"

#include "command/sense.h"
#include "common/block_layout.h"
#include "common/byte_fields.h"

namespace quillon {

void writeStatus(void* block, std::int32_t status) { putLEI32(block, header::status, status); }

bool reportStepResult(void* block, std::uint32_t result) {
    const auto r = static_cast<StepResult>(result);  // only the low 16 bits count
    switch (r) {
        case STEP_OK:
            return false;
        case STEP_CHECK_CONDITION:
            writeStatus(block, interpretSense());
            return true;
        case STEP_TRANSPORT_FAILURE:
            writeStatus(block, STATUS_TRANSPORT_FAILURE);
            return true;
        default:
            // The library's own codes and passed-on transport results, sign-extended.
            writeStatus(block, static_cast<std::int16_t>(r));
            return true;
    }
}

}  // namespace quillon
