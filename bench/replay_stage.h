// The driver's own part of a scan, for benchmarks that also include the host header (whose
// declarations of the exports are not the library's own).
#pragma once

#include <cstdint>

namespace quillon::bench {

// A whole-bed scan through the six exports against the replay scanner in 64-line calls;
// returns the output bytes. modelCode 0x57: 600-dpi class; 0x50: 300-dpi class.
std::uint64_t replayWholeScan(std::uint8_t modelCode, std::uint16_t scannedWidth, std::uint16_t scannedLines,
                              std::uint16_t mode, std::uint16_t resolution);

}  // namespace quillon::bench
