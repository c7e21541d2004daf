// The sense data that came back with a CHECK CONDITION. The OS fetches them itself, which
// clears them in the device, so the driver's next REQUEST SENSE is answered from here.
#pragma once

#include <cstdint>

#include "scsi_request.h"

namespace quillon::transports {

class SenseKeeper {
public:
    // After each command the device executed: keeps the auto sense of a check condition,
    // and forgets what it held otherwise (sense describes the last command only).
    void afterCommand(std::uint32_t result, const Outcome& outcome);
    // A REQUEST SENSE that can be answered from the kept sense: fills the data-in phase with
    // what was kept (up to the allocation) and zeros after it, forgets the sense, returns true.
    bool answer(const Request& request);
    void clear() { length_ = 0; }
    bool holding() const { return length_ != 0; }

private:
    std::uint8_t sense_[sizeof(Outcome::sense)] = {};
    std::uint32_t length_ = 0;
};

}  // namespace quillon::transports
