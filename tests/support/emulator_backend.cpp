/*
 * Puts an emulated scanner behind the driver's transport for tests. Creating an EmulatorBackend
 * applies the settings, loads the page, builds the device on an adapter over the test's clock and
 * installs the object; from then on execute and attach hand the driver's requests to the device.
 * The device's waits move the test's own clock. Expected image bytes are rendered from the
 * device's document and a pass's parameters, for comparison with what the driver delivered.
 */
#include "emulator_backend.h"

#include <gtest/gtest.h>

#include "document_loader.h"
#include "settings.h"
#include "virtual_clock.h"

namespace quillon::test {

VirtualClockAdapter::VirtualClockAdapter(VirtualClock& clock) : clock_(clock), lastTick_(clock.now()) {}

std::uint64_t VirtualClockAdapter::nowUs() {
    const std::uint32_t tick = clock_.now();
    elapsedMs_ += static_cast<std::uint32_t>(tick - lastTick_);  // unsigned: a wrap counts forward
    lastTick_ = tick;
    return elapsedMs_ * 1000 + extraUs_;
}

void VirtualClockAdapter::waitUntilUs(std::uint64_t timeUs) {
    const std::uint64_t now = nowUs();
    if (timeUs <= now) return;
    // The test clock moves in whole milliseconds, so the remainder is kept in extraUs_ and counted
    // in the next wait. At 5300 with extraUs_ 300, waiting until 6500 makes total 1500: the clock
    // advances by 1, extraUs_ becomes 500 and the time reads 6500.
    const std::uint64_t total = extraUs_ + (timeUs - now);
    clock_.advance(static_cast<std::uint32_t>(total / 1000));
    extraUs_ = static_cast<std::uint32_t>(total % 1000);
    (void)nowUs();
}

namespace {

// The configured trace file as well as the memory the test reads.
class TeeTrace : public talvex::TraceSink {
public:
    TeeTrace(std::shared_ptr<talvex::TraceSink> a, std::shared_ptr<talvex::TraceSink> b)
        : a_(std::move(a)), b_(std::move(b)) {}
    void write(std::string_view line) override {
        a_->write(line);
        b_->write(line);
    }

private:
    std::shared_ptr<talvex::TraceSink> a_, b_;
};

}  // namespace

EmulatorBackend::EmulatorBackend(VirtualClock& clock, std::string_view settings,
                                 std::shared_ptr<const talvex::Document> document)
    : clock_(clock), memory_(std::make_shared<talvex::MemoryTrace>()) {
    talvex::Settings parsed;
    std::string error;
    if (!parsed.apply(settings, error)) ADD_FAILURE() << "emulator settings refused: " << error;
    talvex::Configuration configuration = parsed.resolve();
    if (!document) document = talvex::loadDocument(configuration, error);
    if (!document) {
        // ADD_FAILURE marks the test as failed without leaving the constructor, so the chart is
        // loaded in place of the missing page.
        ADD_FAILURE() << error;
        configuration.document = "chart";
        document = talvex::loadDocument(configuration, error);
    }
    std::shared_ptr<talvex::TraceSink> trace = memory_;
    if (!configuration.trace.empty()) {
        if (auto file = talvex::openTraceFile(configuration.trace, error))
            trace = std::make_shared<TeeTrace>(memory_, file);
        else
            ADD_FAILURE() << error;
    }
    // Must stay the last use of configuration and document, which are moved from here. clock_ is
    // declared before device_ and so outlives it.
    device_ = std::make_unique<talvex::Device>(std::move(configuration), clock_, std::move(document), trace);
    setTransportBackend(this);
}

EmulatorBackend::~EmulatorBackend() {
    // A backend installed since then stays in place.
    if (transportBackend() == this) setTransportBackend(nullptr);
}

std::uint32_t EmulatorBackend::execute(CommandSlot& slot, DataPhase& in, DataPhase& out) {
    talvex::Exchange x;
    x.command = slot.commandBytes;
    // A null pointer goes with length 0 whatever length the slot gives, and the same holds for
    // both data phases below.
    x.commandLength = slot.commandBytes != nullptr ? slot.commandLength : 0;
    x.timeoutSeconds = slot.timeoutSeconds;
    x.dataIn = in.buffer;
    x.inLength = in.buffer != nullptr ? in.length : 0;
    x.dataOut = out.buffer;
    x.outLength = out.buffer != nullptr ? out.length : 0;
    return device_->execute(x);
}

std::uint32_t EmulatorBackend::attach(const std::uint16_t words[4]) {
    attaches.push_back({words[0], words[1], words[2], words[3]});
    device_->attach(words);
    return 0;
}

std::string EmulatorBackend::trace() const { return memory_->text(); }

std::vector<std::uint8_t> EmulatorBackend::expectedPass(std::size_t index, std::uint32_t first,
                                                        std::uint32_t count) const {
    const auto& passes = device_->passes();
    if (index >= passes.size()) {
        ADD_FAILURE() << "pass " << index << " was never started (" << passes.size() << " started)";
        return {};
    }
    return expectedLines(passes[index], first, count);
}

std::vector<std::uint8_t> EmulatorBackend::expectedLines(const talvex::PassParameters& pass,
                                                         std::uint32_t first, std::uint32_t count) const {
    return talvex::renderPass(device_->document(), pass, first, count);
}

}  // namespace quillon::test
