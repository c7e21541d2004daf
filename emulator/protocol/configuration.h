// What a device is built from, whatever the settings text that said it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "faults.h"
#include "identity.h"

namespace talvex {

enum class TimeMode { simulated, real };
enum class WarmupAnswer { busy, notReady };

// Everything a device is built from.
struct Configuration {
    Identity identity;
    Optics optics;
    std::string document = "chart";  // "chart" or a file path
    double documentDpi = 0;          // 0: the file's own resolution, else 300
    TimeMode time = TimeMode::simulated;
    std::uint32_t warmupMs = 1500;
    WarmupAnswer warmupAnswer = WarmupAnswer::busy;
    std::uint32_t dataReadyMs = 1200;
    std::uint32_t lineUs = 1500;
    std::string trace;  // "" none, "-" standard error, else a file
    std::vector<FaultRule> faults;
    std::uint32_t clockStartMs = 0;  // the simulated tick count at start
};

}  // namespace talvex
