// The emulated scanner against whatever a host might send: a settings text, then raw command
// blocks with data of any length. Hosts develop against it, so nothing they send may crash it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chart.h"
#include "clock.h"
#include "device.h"
#include "settings.h"

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    bool empty() const { return pos_ >= size_; }
    std::string_view text() {  // up to a 0 byte
        const std::size_t start = pos_;
        while (pos_ < size_ && data_[pos_] != 0) ++pos_;
        std::string_view text(reinterpret_cast<const char*>(data_ + start), pos_ - start);
        if (pos_ < size_) ++pos_;
        return text;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    const std::string_view text = input.text();
    // Settings that reach the file system are not the fuzzer's business.
    if (text.find("document") != std::string_view::npos || text.find("trace") != std::string_view::npos)
        return 0;
    talvex::Settings settings;
    std::string error;
    if (!settings.apply(text, error) && error.empty()) __builtin_trap();  // a refusal names its setting
    talvex::Configuration configuration = settings.resolve();
    configuration.time = talvex::TimeMode::simulated;
    talvex::SimulatedClock clock;
    talvex::Device device(configuration, clock, talvex::chartDocument());
    const std::uint16_t words[4] = {7, input.byte(), input.byte(), 1};
    device.attach(words);

    std::vector<std::uint8_t> out, in;
    for (int command = 0; command < 48 && !input.empty(); ++command) {
        std::uint8_t cdb[10];
        const std::size_t length = (input.byte() & 1) ? 10 : 6;
        for (std::size_t i = 0; i < length; ++i) cdb[i] = input.byte();
        out.assign(input.byte() * 2u, 0);
        for (auto& b : out) b = input.byte();
        // Data-in lengths up to 128 KiB, the largest block the driver reads.
        const std::uint32_t inLength = (static_cast<std::uint32_t>(input.byte()) << 9) | input.byte();
        in.assign(inLength, 0xA5);
        talvex::Exchange exchange;
        exchange.command = cdb;
        exchange.commandLength = length;
        exchange.timeoutSeconds = input.byte();
        exchange.dataOut = out.data();
        exchange.outLength = static_cast<std::uint32_t>(out.size());
        exchange.dataIn = in.data();
        exchange.inLength = inLength;
        (void)device.execute(exchange);
    }
    return 0;
}
