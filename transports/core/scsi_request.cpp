/*
 * Checks a driver command and its data phases before they become a request, and reduces what came
 * back to the four results the driver knows. buildRequest copies no bytes: the request points at
 * the slot's command and the phase's buffer, so both must live until it has been executed. A
 * refusal leaves its reason in a string, and the session then never hands the command to the port.
 */
#include "scsi_request.h"

#include <algorithm>

namespace quillon::transports {

bool buildRequest(const void* slotPointer, const void* dataIn, const void* dataOut, std::uint32_t maxTransfer,
                  Request& request, std::string& reason) {
    request = Request{};
    const auto* slot = static_cast<const CommandSlot*>(slotPointer);
    if (slot == nullptr || slot->commandBytes == nullptr) {
        reason = "a command without command bytes";
        return false;
    }
    if (slot->commandLength != 6 && slot->commandLength != 10 && slot->commandLength != 12) {
        reason = "a command of " + std::to_string(slot->commandLength) + " bytes";
        return false;
    }
    const auto* in = static_cast<const DataPhase*>(dataIn);
    const auto* out = static_cast<const DataPhase*>(dataOut);
    const std::uint32_t inLength = in != nullptr ? in->length : 0;
    const std::uint32_t outLength = out != nullptr ? out->length : 0;
    // A zero-length phase counts as absent, so a descriptor for the other direction may be passed
    // as long as its length is 0.
    if (inLength != 0 && outLength != 0) {
        reason = "data in both directions at once (" + std::to_string(inLength) + " in, " +
                 std::to_string(outLength) + " out)";
        return false;
    }
    request.command = slot->commandBytes;
    request.commandLength = static_cast<std::uint8_t>(slot->commandLength);
    // The slot's seconds are 16 bits wide, so the largest limit, 65535 * 1000 ms, still fits in 32
    // bits.
    const std::uint32_t seconds = slot->timeoutSeconds != 0 ? slot->timeoutSeconds : kDefaultTimeoutSeconds;
    request.timeoutMs = seconds * 1000u;
    const DataPhase* phase = inLength != 0 ? in : outLength != 0 ? out : nullptr;
    // No data is a valid request: direction stays none and data null from the reset above.
    if (phase == nullptr) return true;
    if (phase->buffer == nullptr) {
        reason = "a data phase of " + std::to_string(phase->length) + " bytes without a buffer";
        return false;
    }
    if (phase->length > maxTransfer) {
        reason = "a transfer of " + std::to_string(phase->length) + " bytes, more than the adapter takes (" +
                 std::to_string(maxTransfer) + "); ask for fewer lines per read";
        return false;
    }
    request.direction = phase == in ? Direction::fromDevice : Direction::toDevice;
    request.data = phase->buffer;
    request.length = phase->length;
    return true;
}

Request inquiryRequest(std::uint8_t (&command)[6], std::uint8_t* data, std::uint8_t length) {
    const std::uint8_t bytes[6] = {kOpInquiry, 0, 0, 0, length, 0};
    // The request only points at its command bytes, so they go into the caller's array, which
    // outlives this function.
    std::copy(bytes, bytes + 6, command);
    Request r;
    r.command = command;
    r.commandLength = 6;
    r.direction = Direction::fromDevice;
    r.data = data;
    r.length = length;
    r.timeoutMs = 10000;
    return r;
}

std::uint32_t transportResult(const Request& request, const Outcome& outcome) {
    // The status byte means something only once the device was reached without an error, so these
    // flags are tested first.
    if (!outcome.reachedDevice || outcome.deviceLost || outcome.adapterError) return kResultTransportFailure;
    // Bit 0 and the top bits of the status byte are reserved.
    switch (outcome.status & 0x3E) {
        case kStatusGood:
            // Data the driver counts on that never came: as the adapter's underrun, a failure.
            if (request.direction == Direction::fromDevice && outcome.residual != 0)
                return kResultTransportFailure;
            return kResultGood;
        case kStatusCheckCondition:
            return kResultCheckCondition;
        case kStatusBusy:
        case kStatusTaskSetFull:
            return kResultBusy;
        default:
            return kResultTransportFailure;
    }
}

}  // namespace quillon::transports
