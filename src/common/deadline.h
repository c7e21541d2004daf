// A time limit on the millisecond tick count, measured from the moment it is set. Elapsed
// time is the unsigned difference of two readings, so a wrap of the count during the wait
// changes nothing. Each query reads the tick count once.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace quillon {

class Deadline {
public:
    explicit Deadline(std::uint32_t limitMs) : start_(platform::tickCount()), limitMs_(limitMs) {}

    std::uint32_t elapsed() const { return platform::tickCount() - start_; }

    // The whole limit has gone by.
    bool reached() const { return elapsed() >= limitMs_; }

private:
    std::uint32_t start_;
    std::uint32_t limitMs_;
};

}  // namespace quillon
