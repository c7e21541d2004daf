// Drives the whole driver, export by export, against a transport whose every answer (result
// code and data) comes from the fuzzer's input. Nothing a scanner says may crash the
// library, write past a buffer or leave a scan buffer behind.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/block_layout.h"
#include "common/byte_fields.h"
#include "interface/exports.h"
#include "interface/module_load.h"
#include "platform/calling_convention.h"
#include "platform/global_memory.h"
#include "transport_backend.h"
#include "virtual_clock.h"

namespace {

using namespace quillon;

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t word() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }
    bool empty() const { return pos_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

class FuzzTransport : public test::TransportBackend {
public:
    explicit FuzzTransport(Input& input) : input_(input) {}
    std::uint32_t execute(CommandSlot& slot, DataPhase& in, DataPhase& /*out*/) override {
        if (++commands_ > 4000) return 2;  // keeps a run short
        const std::uint8_t pick = input_.byte();
        std::uint32_t result = 0;
        if (pick >= 0xF0) result = pick & 0x0F;  // 0 to 15: busy, check condition, failures, others
        if (in.buffer != nullptr && in.length != 0 && result == 0) {
            std::uint32_t length = in.length;
            if (slot.commandBytes[0] == 0x08) {  // READ: a filler byte, a real scanner's lines are big
                std::memset(in.buffer, input_.byte(), length);
            } else {
                for (std::uint32_t i = 0; i < length; ++i) in.buffer[i] = input_.byte();
            }
        }
        return result;
    }
    std::uint32_t attach(const std::uint16_t*) override { return 0; }

private:
    Input& input_;
    unsigned commands_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    resetModuleForTests();
    test::VirtualClock clock;
    Input input(data, size);
    FuzzTransport transport(input);
    test::setTransportBackend(&transport);

    std::uint8_t info[deviceinfo::size] = {};
    vInitializeScanner(info);

    std::vector<std::int32_t> listA(14), listB(201), listC(240);
    std::vector<std::uint16_t> resolutions(250);
    std::uint8_t halftones[24];
    std::uint8_t capability[capability::size] = {};
    putPointer(capability, capability::listA, listA.data());
    putPointer(capability, capability::listB, listB.data());
    putPointer(capability, capability::listC, listC.data());
    putPointer(capability, capability::resolutionList, resolutions.data());
    putPointer(capability, capability::halftoneList, halftones);
    putLE16(capability, capability::optionBits, input.byte() & 0x08);
    vScannerCapability(capability);

    // The host's block: defaults, then fields from the input; its pointers lead to memory
    // as large as the block lets the library read.
    std::uint8_t block[attributes::size] = {};
    vDefaultAttribute(block);
    std::vector<std::uint8_t> pattern(15 * 15), levels(18), toneTable(3 * 4096 * 2);
    for (auto& b : pattern) b = input.byte();
    for (auto& b : levels) b = input.byte();
    const unsigned fieldCount = input.byte() % 12;
    for (unsigned i = 0; i < fieldCount; ++i) {
        static constexpr std::size_t kWords[] = {attributes::mode,
                                                 attributes::modeFlags,
                                                 attributes::bitsPerSample,
                                                 attributes::halftoneKind,
                                                 attributes::halftoneIndex,
                                                 attributes::customPatternSize,
                                                 attributes::resolution,
                                                 attributes::windowLeft,
                                                 attributes::windowTop,
                                                 attributes::windowWidth,
                                                 attributes::windowHeight,
                                                 attributes::pageCodeWord,
                                                 attributes::toneFlags,
                                                 attributes::toneTableSize,
                                                 attributes::channelParamA,
                                                 attributes::channelParamB + 4,
                                                 attributes::channelParamC + 8};
        putLE16(block, kWords[input.byte() % std::size(kWords)], input.word());
    }
    if (getLE16(block, attributes::customPatternSize) > 15 && (input.byte() & 1))
        putLE16(block, attributes::customPatternSize, 15);
    putPointer(block, attributes::customPattern, pattern.data());
    putPointer(block, attributes::toneLevels, (input.byte() & 1) ? levels.data() : nullptr);
    putPointer(block, attributes::toneTable, (input.byte() & 1) ? toneTable.data() : nullptr);
    vScannerStartScan(block);

    // Deliver as a host would, into buffers of exactly the size the reported geometry gives
    // (docs/host-guide.md), so that a byte written past them shows.
    std::uint8_t request[imagerequest::size] = {};
    for (int call = 0; call < 64 && !input.empty(); ++call) {
        // As a real host: every pass of a colour scan has the geometry of the first.
        const std::uint16_t lineWidth = getLE16(block, attributes::lineWidth);
        const std::uint16_t bits = getLE16(block, attributes::bitsPerSample);
        const std::size_t lineBytes = bits < 4 ? lineWidth : std::size_t{lineWidth} * (bits > 8 ? 2 : 1);
        const std::uint16_t lines = input.byte() % 9;
        const std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[lines * lineBytes]);
        putPointer(request, imagerequest::outputBuffer, (input.byte() & 0x1F) ? output.get() : nullptr);
        putLEI32(request, imagerequest::linesRequested, lines);
        vScannerGetImage(request);
        if ((input.byte() & 0x3F) == 0) vScannerAbortScan(request);
    }
    std::uint8_t header[6] = {};
    vScannerAbortScan(header);

    test::setTransportBackend(nullptr);
    resetModuleForTests();
    if (platform::liveAllocations() != 0) __builtin_trap();  // a scan buffer outlived its scan
    return 0;
}
