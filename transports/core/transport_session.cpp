#include "transport_session.h"

#include <cstdio>
#include <cstring>

namespace quillon::transports {

AttachChoice attachChoice(const void* words) {
    AttachChoice choice;
    if (words == nullptr) return choice;
    std::uint16_t w[4];
    std::memcpy(w, words, sizeof w);
    choice.adapter = w[1];
    choice.target = w[2];
    return choice;
}

int chooseScanner(const std::vector<ScannerEntry>& scanners, const AttachChoice& choice,
                  const std::string& name, std::string& reason) {
    for (std::size_t i = 0; i < scanners.size(); ++i) {
        const ScannerEntry& s = scanners[i];
        if (!name.empty() ? s.path == name
                          : !choice.byAddress() || (s.adapter == choice.adapter && s.target == choice.target))
            return static_cast<int>(i);
    }
    if (!name.empty())
        reason = "no scanner " + name + " among the SCSI devices the system lists";
    else if (choice.byAddress())
        reason = "no scanner at adapter " + std::to_string(choice.adapter) + ", target " +
                 std::to_string(choice.target);
    else
        reason = "no SCSI scanner found (docs/hardware.md says what to check)";
    return -1;
}

void TransportSession::fail(const std::string& message) {
    message_ = message;
    std::fprintf(stderr, "TALVEX32: %s\n", message.c_str());
}

std::uint32_t TransportSession::attach(const void* words, const std::string& name) {
    if (open_) port_.close();
    open_ = false;
    sense_.clear();
    message_.clear();
    const std::vector<ScannerEntry> scanners = port_.listScanners();
    std::string reason;
    const int index = chooseScanner(scanners, attachChoice(words), name, reason);
    // A named device the system does not list (no sysfs, say) is opened by its path; the
    // INQUIRY below still makes sure it is a scanner.
    if (index < 0 && name.empty()) {
        fail(reason);
        return 1;
    }
    ScannerEntry chosen;
    if (index >= 0)
        chosen = scanners[static_cast<std::size_t>(index)];
    else
        chosen.path = name;
    if (name.empty() && !attachChoice(words).byAddress() && scanners.size() > 1)
        std::fprintf(stderr, "TALVEX32: %zu scanners found, using %s (%s %s); TALVEX_DEVICE names another\n",
                     scanners.size(), chosen.path.c_str(), chosen.vendor.c_str(), chosen.model.c_str());
    if (!port_.open(chosen.path, reason)) {
        fail("cannot open " + chosen.path + ": " + reason);
        return 1;
    }
    open_ = true;
    path_ = chosen.path;
    maxTransfer_ = port_.maxTransfer();
    if (!confirmScanner()) {
        port_.close();
        open_ = false;
        return 1;
    }
    return 0;
}

// A standard INQUIRY before the driver's own: the device behind the name must be a scanner.
bool TransportSession::confirmScanner() {
    std::uint8_t command[6] = {kOpInquiry, 0, 0, 0, 36, 0};
    std::uint8_t data[36] = {};
    Request request;
    request.command = command;
    request.commandLength = 6;
    request.direction = Direction::fromDevice;
    request.data = data;
    request.length = sizeof data;
    request.timeoutMs = 10000;
    const Outcome outcome = port_.execute(request);
    const std::uint32_t result = transportResult(request, outcome);
    if (result != kResultGood) {
        fail(path_ + " did not answer INQUIRY" + (outcome.failure.empty() ? "" : ": " + outcome.failure));
        return false;
    }
    if ((data[0] & 0x1F) != 6) {
        fail(path_ + " is not a scanner (SCSI device type " + std::to_string(data[0] & 0x1F) + ")");
        return false;
    }
    return true;
}

std::uint32_t TransportSession::execute(const void* slot, const void* dataIn, const void* dataOut) {
    if (!open_) {
        fail("no scanner attached" + (path_.empty() ? std::string() : " (" + path_ + " was lost)"));
        return kResultTransportFailure;
    }
    Request request;
    std::string reason;
    if (!buildRequest(slot, dataIn, dataOut, maxTransfer_, request, reason)) {
        fail(path_ + ": refused " + reason);
        return kResultTransportFailure;
    }
    if (sense_.answer(request)) return kResultGood;
    const Outcome outcome = port_.execute(request);
    if (outcome.deviceLost) {
        port_.close();
        open_ = false;
        sense_.clear();
        fail(path_ + " is gone (" + outcome.failure + "); the next attach looks for it again");
        return kResultTransportFailure;
    }
    const std::uint32_t result = transportResult(request, outcome);
    // Bytes the device never sent are zeros, not whatever the buffer held.
    if (request.direction == Direction::fromDevice && outcome.residual != 0)
        std::memset(request.data + request.length - std::min(outcome.residual, request.length), 0,
                    std::min(outcome.residual, request.length));
    if (result == kResultTransportFailure)
        fail(path_ + ": " + (outcome.failure.empty() ? "command failed" : outcome.failure));
    sense_.afterCommand(result, outcome);
    return result;
}

}  // namespace quillon::transports
