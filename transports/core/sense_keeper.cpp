/*
 * Keeps one check condition's sense for one later request; length_ alone says whether anything is
 * held, so setting it to 0 is enough to forget it.
 */
#include "sense_keeper.h"

#include <algorithm>
#include <cstring>

namespace quillon::transports {

void SenseKeeper::afterCommand(std::uint32_t result, const Outcome& outcome) {
    length_ = 0;
    if (result != kResultCheckCondition) return;
    length_ = std::min<std::uint32_t>(outcome.senseLength, sizeof sense_);
    if (length_ != 0) std::memcpy(sense_, outcome.sense, length_);
}

bool SenseKeeper::answer(const Request& request) {
    if (length_ == 0 || request.command[0] != kOpRequestSense) return false;
    if (request.direction == Direction::fromDevice) {
        const std::uint32_t allocation = request.command[4];
        // The smallest limit wins: allocation 18, a 32-byte phase and 20 bytes kept copy 18 and
        // zero the other 14.
        const std::uint32_t kept = std::min({allocation, request.length, length_});
        std::memcpy(request.data, sense_, kept);
        std::memset(request.data + kept, 0, request.length - kept);
    }
    length_ = 0;
    return true;
}

}  // namespace quillon::transports
