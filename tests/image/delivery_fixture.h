// Delivery as the scan start leaves it: the fixture of the delivery and colour-pass tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "command/command_table.h"
#include "common/block_layout.h"
#include "common/byte_fields.h"
#include "common/scan_state.h"
#include "device/model_profile.h"
#include "driver_fixture.h"
#include "interface/exports.h"
#include "lines/line_processing.h"
#include "platform/calling_convention.h"
#include "scan_replies.h"
#include "setup/scan_start.h"

namespace quillon::test {

// Put into the result fields before each request, so that a test can tell a field the driver left
// alone from one it set to 0.
constexpr std::int32_t kUntouched = 0x5A5A5A5A;

// Holds the caller's two parameter blocks and drives the exported read call with them. A test
// calls begin once per scan and get once per request, then looks at delivered, left and the
// commands the transport recorded.
class Delivery : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        attributesBlock = freshBlock(attributes::size);
        request = freshBlock(imagerequest::size);
    }

    // A pass started as the scan start leaves it, without the set-up commands.
    void begin(const ModelProfile& profile, std::uint16_t requested, bool interpolateX, bool interpolateY,
               std::uint16_t w, std::uint16_t h, bool bilevel = false) {
        // The scan state keeps a plain pointer into this vector, so the vector must not be resized
        // or replaced while a scan runs.
        scanState.attributes = attributesBlock.data();
        scanState.identity.profile = &profile;
        scanState.decisions.requestedResolution = requested;
        scanState.decisions.interpolateX = interpolateX;
        scanState.decisions.interpolateY = interpolateY;
        scanState.decisions.bilevel = bilevel;
        scanState.decisions.plainThreshold = true;
        scanState.decisions.bytesPerSample = 1;
        scanState.decisions.sampleBits = bilevel ? 1 : 8;
        // An identity table: each sample value maps to itself.
        for (int i = 0; i < 256; ++i) lineProcessing.thresholdTable[i] = static_cast<std::uint8_t>(i);
        // The reply has to be queued before awaitScanData asks for it; w and h become the size of
        // the scanned data.
        transport.queue(OP_DATA_STATUS, dataStatus(0, w, h));
        ASSERT_EQ(awaitScanData(), STEP_OK);
        ASSERT_EQ(setUpScanBuffers(), STEP_OK);
        scanState.scanActive = true;
        // Forgets the set-up traffic, so the tests count commands from the first delivery on.
        transport.commands.clear();
    }

    // Makes one request and returns its status. output may be null, which one test relies on.
    std::int32_t get(std::int32_t linesRequested, std::uint8_t* output) {
        putPointer(request.data(), imagerequest::outputBuffer, output);
        putLEI32(request.data(), imagerequest::linesRequested, linesRequested);
        putLEI32(request.data(), imagerequest::linesDelivered, kUntouched);
        putLEI32(request.data(), imagerequest::linesLeft, kUntouched);
        vScannerGetImage(request.data());
        return statusOf(request);
    }
    std::int32_t delivered() const { return getLEI32(request.data(), imagerequest::linesDelivered); }
    std::int32_t left() const { return getLEI32(request.data(), imagerequest::linesLeft); }
    // The line count of each READ, high byte first in bytes 3 and 4: 0 and 7 give 7, 0xFF and 0xFF
    // give 65535.
    std::vector<unsigned> readCounts() const {
        std::vector<unsigned> counts;
        for (const auto& c : transport.withOpcode(OP_READ)) counts.push_back((c.bytes[3] << 8) | c.bytes[4]);
        return counts;
    }

    std::vector<std::uint8_t> attributesBlock;
    std::vector<std::uint8_t> request;
};

}  // namespace quillon::test
