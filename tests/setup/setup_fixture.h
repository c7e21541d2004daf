// A set-up step run on its own: an identified scanner, a default block in `attributes`.
#pragma once

#include <cstdint>
#include <vector>

#include "common/block_layout.h"
#include "common/byte_fields.h"
#include "common/scan_state.h"
#include "driver_fixture.h"
#include "interface/exports.h"
#include "platform/calling_convention.h"

namespace quillon::test {

inline constexpr std::uint8_t kModel300 = 0x50;
inline constexpr std::uint8_t kModel600 = 0x57;

class SetupStep : public DriverTest {
protected:
    // Identifies the scanner and fills the block with its defaults.
    void useScanner(const InquiryFields& fields = {}) {
        ASSERT_EQ(identify(fields), 1);
        block.assign(attributes::size, 0);
        vDefaultAttribute(block.data());
        ASSERT_EQ(statusOf(block), 1);
        scanState.attributes = block.data();
    }
    void set16(std::size_t offset, std::uint16_t value) { putLE16(block.data(), offset, value); }
    void setI32(std::size_t offset, std::int32_t value) { putLEI32(block.data(), offset, value); }
    void setPointer(std::size_t offset, const void* pointer) { putPointer(block.data(), offset, pointer); }

    // The one command the step sent.
    const RecordedCommand& onlyCommand() const {
        static const RecordedCommand none;
        EXPECT_EQ(transport.commands.size(), 1u);
        return transport.commands.empty() ? none : transport.commands.back();
    }

    std::vector<std::uint8_t> block;
};

}  // namespace quillon::test
