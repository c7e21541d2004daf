// Names for the statuses the driver leaves in a block, as messages and scripts show them.
#pragma once

#include <cstdint>
#include <string>

namespace quillon::host {

// The status's name: QUILLON_STATUS_* for the library's own, SENSE_<class>[_B<byte>_<bit>]
// for the scanner's check conditions, TRANSPORT_RESULT for what the transport passed on.
std::string statusName(std::int32_t status);
// One line for people: "QUILLON_STATUS_NO_SCAN (-1003): no scan active, or no output buffer".
std::string describeStatus(std::int32_t status);

}  // namespace quillon::host
