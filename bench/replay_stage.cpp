/*
 * Wraps replayScan behind plain arguments and one static output buffer, whose capacity later scans
 * reuse and which rules out concurrent callers.
 */
#include "replay_stage.h"

#include "replay_scanner.h"

namespace quillon::bench {

std::uint64_t replayWholeScan(std::uint8_t modelCode, std::uint16_t scannedWidth, std::uint16_t scannedLines,
                              std::uint16_t mode, std::uint16_t resolution) {
    static std::vector<std::uint8_t> output;
    return replayScan({modelCode, scannedWidth, scannedLines, mode, resolution}, output, 64);
}

}  // namespace quillon::bench
