// A transport that answers like a ready 300-dpi-class scanner: enough to identify one.
#include <cstdint>
#include <cstring>

namespace {
struct Slot {
    std::uint16_t timeoutSeconds;
    std::uint16_t commandLength;
    std::uint8_t* commandBytes;
};
struct Phase {
    std::uint32_t length;
    std::uint8_t* buffer;
};
}  // namespace

// The first command byte picks the answer; anything but 0x00 and 0x12 gets 2 and leaves the buffer
// untouched.
extern "C" std::uint32_t __stdcall transportExecute(void* slotPointer, void* in, void* /*out*/) {
    const auto* slot = static_cast<const Slot*>(slotPointer);
    auto* dataIn = static_cast<Phase*>(in);
    switch (slot->commandBytes[0]) {
        case 0x00:
            return 0;
        case 0x12: {
            std::uint8_t inquiry[96] = {};
            inquiry[0] = 6;
            std::memcpy(inquiry + 32, "1.00", 4);
            inquiry[62] = 0x50;
            // Copies the smaller of the requested length and 96 bytes: a request for 36 receives
            // the text at offset 32 but not byte 62, and a longer one keeps its tail unchanged.
            std::memcpy(dataIn->buffer, inquiry, dataIn->length < 96 ? dataIn->length : 96);
            return 0;
        }
        default:
            return 2;
    }
}

extern "C" std::uint32_t __stdcall transportAttach(void*) { return 0; }
