// The emulated scanner behind the driver in tests: a device model on the test's virtual
// clock, with the device, its trace and the page it scans open to assertions.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "device.h"
#include "transport_backend.h"

namespace quillon::test {

class VirtualClock;

// The model's clock read from, and moved on with, the test's millisecond clock: the device's
// delays and the driver's waits pass on the same virtual time.
class VirtualClockAdapter : public talvex::Clock {
public:
    explicit VirtualClockAdapter(VirtualClock& clock);
    std::uint64_t nowUs() override;
    void waitUntilUs(std::uint64_t timeUs) override;
    bool simulated() const override { return true; }

private:
    VirtualClock& clock_;
    std::uint32_t lastTick_;
    std::uint64_t elapsedMs_ = 0;  // follows the tick count across its wrap
    std::uint32_t extraUs_ = 0;    // below one tick
};

class EmulatorBackend : public TransportBackend {
public:
    // Powers on a device configured by `settings` (docs/emulator.md; a refused text fails the
    // test) and installs itself as the transport. `document` replaces the configured one.
    explicit EmulatorBackend(VirtualClock& clock, std::string_view settings = "",
                             std::shared_ptr<const talvex::Document> document = nullptr);
    ~EmulatorBackend() override;

    std::uint32_t execute(CommandSlot& slot, DataPhase& in, DataPhase& out) override;
    std::uint32_t attach(const std::uint16_t words[4]) override;

    talvex::Device& device() { return *device_; }
    // Every line of the trace so far.
    std::string trace() const;
    std::vector<std::array<std::uint16_t, 4>> attaches;

    // The bytes the device sends for lines first .. first + count - 1 of pass `index` (0 is the
    // first pass started since power-on), or of any pass described by `pass`.
    std::vector<std::uint8_t> expectedPass(std::size_t index, std::uint32_t first = 0,
                                           std::uint32_t count = 0xFFFFFFFFu) const;
    std::vector<std::uint8_t> expectedLines(const talvex::PassParameters& pass, std::uint32_t first = 0,
                                            std::uint32_t count = 0xFFFFFFFFu) const;

private:
    VirtualClockAdapter clock_;
    std::shared_ptr<talvex::MemoryTrace> memory_;
    std::unique_ptr<talvex::Device> device_;
};

}  // namespace quillon::test
