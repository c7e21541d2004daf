/*
 * Identifies the scripted scanner for a test, makes blocks to pass to the driver and reads the
 * status in their header.
 */
#include "driver_fixture.h"

#include "common/block_layout.h"
#include "common/byte_fields.h"
#include "interface/exports.h"
#include "platform/calling_convention.h"

namespace quillon::test {

std::int32_t DriverTest::identify(const InquiryFields& fields) {
    transport.queue(OP_INQUIRY, {0, inquiryData(fields)});
    auto block = freshBlock(deviceinfo::size);
    vInitializeScanner(block.data());
    transport.commands.clear();
    transport.attaches.clear();
    return statusOf(block);
}

std::vector<std::uint8_t> freshBlock(std::size_t size, std::int32_t statusMarker) {
    std::vector<std::uint8_t> block(size, 0);
    // A driver call that never writes the status leaves the marker there for the test to see.
    putLEI32(block.data(), header::status, statusMarker);
    return block;
}

std::int32_t statusOf(const std::vector<std::uint8_t>& block) {
    return getLEI32(block.data(), header::status);
}

}  // namespace quillon::test
