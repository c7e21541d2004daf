// A driver just loaded, on a virtual clock, in front of a scripted transport.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "interface/module_load.h"
#include "platform/global_memory.h"
#include "scripted_transport.h"
#include "virtual_clock.h"

namespace quillon::test {

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetModuleForTests();
        platform::failAllocationAfter(0);
        liveAtStart_ = platform::liveAllocations();
    }
    void TearDown() override {
        resetModuleForTests();
        platform::failAllocationAfter(0);
        EXPECT_EQ(platform::liveAllocations(), liveAtStart_) << "a scan buffer outlived its scan";
    }

    // Runs vInitializeScanner against the given inquiry data and forgets its commands.
    std::int32_t identify(const InquiryFields& fields = {});

    VirtualClock clock;
    ScriptedTransport transport{&clock};

private:
    int liveAtStart_ = 0;
};

// A zero-filled block of the given size whose status starts at a marker value.
std::vector<std::uint8_t> freshBlock(std::size_t size, std::int32_t statusMarker = 0x5A5A5A5A);
std::int32_t statusOf(const std::vector<std::uint8_t>& block);

}  // namespace quillon::test
