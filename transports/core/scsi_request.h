// The driver's command slot and data phases turned into one OS-neutral SCSI request, and the
// request's outcome turned back into the transport result the driver expects.
#pragma once

#include <cstdint>
#include <string>

namespace quillon::transports {

// The driver's layouts (32-bit): the slot and one data-phase descriptor.
struct CommandSlot {
    std::uint16_t timeoutSeconds;
    std::uint16_t commandLength;
    std::uint8_t* commandBytes;
};
struct DataPhase {
    std::uint32_t length;
    std::uint8_t* buffer;
};

// Transport results, as the driver reads the low 16 bits.
inline constexpr std::uint32_t kResultGood = 0;
inline constexpr std::uint32_t kResultCheckCondition = 1;
inline constexpr std::uint32_t kResultTransportFailure = 2;
inline constexpr std::uint32_t kResultBusy = 3;

// A slot with no time limit still gets one: a command to real hardware must end. The
// driver's longest limit is DATA STATUS's 60 s.
inline constexpr std::uint32_t kDefaultTimeoutSeconds = 60;

inline constexpr std::uint8_t kOpRequestSense = 0x03;
inline constexpr std::uint8_t kOpInquiry = 0x12;

enum class Direction { none, toDevice, fromDevice };

struct Request {
    const std::uint8_t* command = nullptr;
    std::uint8_t commandLength = 0;
    Direction direction = Direction::none;
    std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    std::uint32_t timeoutMs = 0;
};

// Builds the request, or returns false with the reason: no command bytes, a length other
// than 6, 10 or 12, data both ways at once, a phase with a length and no buffer, or more
// data than the adapter takes in one transfer.
bool buildRequest(const void* slot, const void* dataIn, const void* dataOut, std::uint32_t maxTransfer,
                  Request& request, std::string& reason);

// A standard INQUIRY of `length` bytes into `data`, its command bytes kept in `command`.
Request inquiryRequest(std::uint8_t (&command)[6], std::uint8_t* data, std::uint8_t length);

// How a request ended, in the terms every OS interface reports.
struct Outcome {
    bool reachedDevice = false;  // false: the OS call itself failed (EIO, ENODEV, ...)
    bool deviceLost = false;     // the device is gone; nothing more can be sent on this handle
    bool adapterError = false;   // host adapter or driver error: time-out, no connect, reset
    std::uint8_t status = 0;     // the SCSI status byte, when reachedDevice
    std::uint32_t residual = 0;  // bytes of the data phase that did not move
    std::uint8_t sense[32] = {};
    std::uint32_t senseLength = 0;  // auto sense that came back with a CHECK CONDITION
    std::string failure;            // what went wrong, for the message
};

inline constexpr std::uint8_t kStatusGood = 0x00;
inline constexpr std::uint8_t kStatusCheckCondition = 0x02;
inline constexpr std::uint8_t kStatusBusy = 0x08;
inline constexpr std::uint8_t kStatusTaskSetFull = 0x28;

// GOOD 0 (a data-in phase that came back short is a failure), CHECK CONDITION 1, BUSY and
// TASK SET FULL 3; every OS, adapter or driver error and every other status 2.
std::uint32_t transportResult(const Request& request, const Outcome& outcome);

}  // namespace quillon::transports
