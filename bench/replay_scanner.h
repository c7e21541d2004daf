// A ready scanner that serves READs from a small pre-made page, so that a scan through the
// six exports times the library's own work; and one scan through them in simulated time.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "command/command_table.h"
#include "common/block_layout.h"
#include "common/byte_fields.h"
#include "interface/exports.h"
#include "interface/module_load.h"
#include "platform/calling_convention.h"
#include "transport_backend.h"
#include "virtual_clock.h"

namespace quillon::bench {

// Picks the reply from the first command byte alone and keeps no scan state except the running
// line number, so one instance serves one scan.
class ReplayScanner : public test::TransportBackend {
public:
    // modelCode 0x57 is the 600-dpi class, 0x50 the 300-dpi class; width and lines are what the
    // scanner itself delivers.
    ReplayScanner(std::uint8_t modelCode, std::uint16_t width, std::uint16_t lines)
        : modelCode_(modelCode),
          width_(width),
          lines_(lines),
          page_(static_cast<std::size_t>(width) * kPatternLines) {
        // Each row differs from the one above it: at width 5100, byte 5100 (row 1, column 0) is
        // 35700 ^ 1, cut to 117, while row 0 starts with 0. A zero width leaves the page empty, so
        // the division is never reached.
        for (std::size_t i = 0; i < page_.size(); ++i)
            page_[i] = static_cast<std::uint8_t>((i * 7) ^ (i / width));
    }
    std::uint32_t execute(CommandSlot& slot, DataPhase& in, DataPhase&) override {
        switch (slot.commandBytes[0]) {
            case 0x12: {
                // Clearing comes first because only three fields are filled in afterwards; the
                // buffer must hold at least 63 bytes for the model code at offset 62.
                std::memset(in.buffer, 0, in.length);
                in.buffer[0] = 6;
                std::memcpy(in.buffer + 32, "1.00", 4);
                in.buffer[62] = modelCode_;
                return 0;
            }
            case 0x0F: {
                // Width and line count go out low byte first: 5100 is 0x13EC, sent as EC 13.
                const std::uint8_t status[6] = {0,
                                                static_cast<std::uint8_t>(width_ & 0xFF),
                                                static_cast<std::uint8_t>(width_ >> 8),
                                                static_cast<std::uint8_t>(lines_ & 0xFF),
                                                static_cast<std::uint8_t>(lines_ >> 8),
                                                0};
                std::memcpy(in.buffer, status, sizeof status);
                return 0;
            }
            case 0x08: {
                // The line count arrives high byte first, unlike the status reply: 01 2C asks for
                // 300 lines. The buffer must hold that many lines of width_ bytes.
                const unsigned lines = (slot.commandBytes[3] << 8) | slot.commandBytes[4];
                for (unsigned k = 0; k < lines; ++k, ++next_)
                    std::memcpy(in.buffer + static_cast<std::size_t>(k) * width_,
                                page_.data() + static_cast<std::size_t>(next_ % kPatternLines) * width_,
                                width_);
                return 0;
            }
            // Other commands succeed without touching their data buffers.
            default:
                return 0;
        }
    }
    std::uint32_t attach(const std::uint16_t*) override { return 0; }

private:
    static constexpr unsigned kPatternLines = 64;
    std::uint8_t modelCode_;
    std::uint16_t width_, lines_;
    std::vector<std::uint8_t> page_;
    unsigned next_ = 0;
};

struct ReplayScan {
    std::uint8_t modelCode;
    std::uint16_t scannedWidth, scannedLines;  // what the scanner delivers
    std::uint16_t mode;                        // 14 three-pass colour, 1 grey
    std::uint16_t resolution;
};

// One scan of the whole bed in calls of linesPerCall lines; returns the output bytes.
inline std::uint64_t replayScan(const ReplayScan& scan, std::vector<std::uint8_t>& output, int linesPerCall) {
    resetModuleForTests();
    test::VirtualClock clock;
    ReplayScanner scanner(scan.modelCode, scan.scannedWidth, scan.scannedLines);
    test::setTransportBackend(&scanner);
    std::uint8_t info[deviceinfo::size] = {};
    vInitializeScanner(info);
    std::uint8_t block[attributes::size] = {};
    vDefaultAttribute(block);
    // These two fields must be set after vDefaultAttribute has filled the block and before the
    // scan starts from it.
    putLE16(block, attributes::mode, scan.mode);
    putLE16(block, attributes::resolution, scan.resolution);
    vScannerStartScan(block);
    // The output line width is read back from the block after the start, since it can differ from
    // the scanner's own width.
    const std::uint16_t lineWidth = getLE16(block, attributes::lineWidth);
    // Sized for one call, as each call writes over the last; the resize must come before the
    // request takes the buffer's address.
    output.resize(static_cast<std::size_t>(lineWidth) * linesPerCall);
    std::uint8_t request[imagerequest::size] = {};
    putPointer(request, imagerequest::outputBuffer, output.data());
    putLEI32(request, imagerequest::linesRequested, linesPerCall);
    std::uint64_t bytes = 0;
    for (;;) {
        vScannerGetImage(request);
        // Any non-zero status ends the scan, and lines reported by that call are not counted.
        if (getLEI32(request, header::status) != 0) break;
        bytes += static_cast<std::uint64_t>(getLEI32(request, imagerequest::linesDelivered)) * lineWidth;
        benchmark::DoNotOptimize(output.data());
    }
    // The scanner is a local object, so the backend pointer is withdrawn before it goes out of
    // scope.
    test::setTransportBackend(nullptr);
    return bytes;
}

}  // namespace quillon::bench
