// A stand-in for the driver's six exports that answers as its script says, for what the real
// driver never does: wrong counts, a failure at a chosen read.
#pragma once

#include <cstdint>
#include <vector>

namespace quillon::host::test {

struct DriverScript {
    std::int32_t startStatus = 1;
    std::uint16_t lineWidth = 4, lineCount = 6;
    // What each vScannerGetImage answers in turn; past the list, the right counts.
    struct Read {
        std::int32_t status = 0;
        std::int32_t delivered = -1;  // -1: as asked
        std::int32_t leftOff = 0;     // added to the right linesLeft
    };
    std::vector<Read> reads;
    // What the driver saw.
    int starts = 0, readsSeen = 0, aborts = 0;
};

// The script the exports follow from now on (reset for each case).
DriverScript& driverScript();

}  // namespace quillon::host::test
