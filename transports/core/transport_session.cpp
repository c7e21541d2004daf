/*
 * Connects the driver's calls to one scanner behind a ScsiPort. An attach lists the scanners,
 * picks one, opens it and confirms it with an INQUIRY; execute then builds a request, answers it
 * from the kept sense or sends it to the port, and turns the outcome into a result. Commands need
 * a successful attach first, and a lost device ends that state until the next one. open_ guards
 * the port, while noScanner_ keeps the reason for later commands to report.
 */
#include "transport_session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quillon::transports {

AttachChoice attachChoice(const void* words) {
    AttachChoice choice;
    if (words == nullptr) return choice;
    // A void pointer promises no alignment, so the words are copied out. All four, 8 bytes, must
    // be readable, though only the second and third are used here.
    std::uint16_t w[4];
    std::memcpy(w, words, sizeof w);
    choice.adapter = w[1];
    choice.target = w[2];
    return choice;
}

int chooseScanner(const std::vector<ScannerEntry>& scanners, const AttachChoice& choice,
                  const std::string& name, std::string& reason) {
    // The first match wins. A name decides alone when given, even if the words carry an address;
    // without either, the first scanner listed is taken.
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

TransportSession::~TransportSession() {
    if (trace_ != nullptr) std::fclose(trace_);
}

void TransportSession::fail(const std::string& message) {
    message_ = message;
    std::fprintf(stderr, "TALVEX32: %s\n", message.c_str());
    traceLine("TALVEX32: " + message);
}

// Until the next attach, a command says why there is no scanner: this attach refused it.
void TransportSession::refuse(const std::string& message) {
    // message_ is overwritten by the next failure; this copy lasts until another attach succeeds
    // or is refused.
    noScanner_ = "the attach refused it: " + message;
    fail(message);
}

void TransportSession::traceLine(const std::string& line) {
    if (trace_ == nullptr) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::fprintf(trace_, "%10.3f  %s\n", seconds, line.c_str());
    // Flushed line by line, so the trace holds everything up to a crash or a hang.
    std::fflush(trace_);
}

namespace {

std::string hex(const std::uint8_t* bytes, std::size_t n) {
    std::string text;
    char two[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, i == 0 ? "%02x" : " %02x", bytes[i]);
        text += two;
    }
    return text;
}

}  // namespace

// One line a command, as a bus analyser shows it: the bytes, the data, the result, the sense.
void TransportSession::traceCommand(const Request& request, std::uint32_t result, const Outcome* outcome) {
    if (trace_ == nullptr) return;
    std::string line = "#" + std::to_string(commands_) + "  " + hex(request.command, request.commandLength);
    if (request.direction == Direction::fromDevice) line += "  in " + std::to_string(request.length);
    if (request.direction == Direction::toDevice) line += "  out " + std::to_string(request.length);
    static const char* const kResults[] = {"good", "check condition", "transport failure", "busy"};
    // The table follows the kResult constants 0 to 3 by position, so the two must change together.
    line += std::string("  -> ") + (result < 4 ? kResults[result] : "result " + std::to_string(result));
    if (outcome == nullptr) line += " (from the sense kept)";
    if (outcome != nullptr && outcome->senseLength != 0)
        line += "  sense " + hex(outcome->sense, std::min<std::uint32_t>(outcome->senseLength, 8));
    if (request.direction == Direction::fromDevice && result == kResultGood)
        line += "  | " + hex(request.data, std::min<std::uint32_t>(request.length, 16));
    traceLine(line);
}

std::uint32_t TransportSession::attachFromEnvironment(const void* words, const char* prefix) {
    const char* trace = std::getenv("TALVEX_TRACE");
    const std::string tracePath = trace != nullptr ? trace : "";
    // The file is reopened only when the variable names another path, so repeated attaches go on
    // in the same open trace. A path that failed to open is remembered too and not tried again
    // until it changes.
    if (tracePath != tracePath_) {
        if (trace_ != nullptr) std::fclose(trace_);
        trace_ = tracePath.empty() ? nullptr : std::fopen(tracePath.c_str(), "a");
        tracePath_ = tracePath;
        if (trace_ == nullptr && !tracePath.empty())
            std::fprintf(stderr, "TALVEX32: cannot write the trace %s\n", tracePath.c_str());
    }
    const char* name = std::getenv("TALVEX_DEVICE");
    std::string device = name != nullptr ? name : "";
    // With a prefix of ab: the value ab:/dev/sg1 becomes /dev/sg1. A value without the prefix
    // passes unchanged, and an empty one leaves the choice to the words.
    if (device.compare(0, std::strlen(prefix), prefix) == 0) device.erase(0, std::strlen(prefix));
    return attach(words, device);
}

std::uint32_t TransportSession::attach(const void* words, const std::string& name) {
    // Whatever was attached is dropped first, so a failed attach leaves no scanner open, not the
    // former one.
    if (open_) port_.close();
    open_ = false;
    sense_.clear();
    message_.clear();
    path_.clear();
    const std::vector<ScannerEntry> scanners = port_.listScanners();
    std::string reason;
    const int index = chooseScanner(scanners, attachChoice(words), name, reason);
    // A named device the system does not list (no sysfs, say) is opened by its path; the
    // INQUIRY below still makes sure it is a scanner.
    if (index < 0 && name.empty()) {
        refuse(reason);
        return 1;
    }
    ScannerEntry chosen;
    if (index >= 0)
        chosen = scanners[static_cast<std::size_t>(index)];
    else
        chosen.path = name;
    if (trace_ != nullptr) {
        std::uint16_t w[4] = {};
        if (words != nullptr) std::memcpy(w, words, sizeof w);
        traceLine("attach " + std::to_string(w[0]) + " " + std::to_string(w[1]) + " " + std::to_string(w[2]) +
                  " " + std::to_string(w[3]) + (name.empty() ? "" : ", named " + name) + "; " +
                  std::to_string(scanners.size()) + " scanner(s) listed");
    }
    if (name.empty() && !attachChoice(words).byAddress() && scanners.size() > 1)
        std::fprintf(stderr, "TALVEX32: %zu scanners found, using %s (%s %s); TALVEX_DEVICE names another\n",
                     scanners.size(), chosen.path.c_str(), chosen.vendor.c_str(), chosen.model.c_str());
    if (!port_.open(chosen.path, reason)) {
        refuse("cannot open " + chosen.path + ": " + reason);
        return 1;
    }
    open_ = true;
    path_ = chosen.path;
    // Asked once per open; execute has buildRequest check each data phase against it.
    maxTransfer_ = port_.maxTransfer();
    traceLine("opened " + path_ + " (" + chosen.vendor + " " + chosen.model + " " + chosen.revision +
              "), largest transfer " + std::to_string(maxTransfer_));
    std::string refusal;
    // A refused device must be closed here: open_ goes false, and the next attach closes only a
    // port marked open.
    if (!confirmScanner(refusal)) {
        port_.close();
        open_ = false;
        refuse(refusal);
        return 1;
    }
    noScanner_.clear();
    return 0;
}

// A standard INQUIRY before the driver's own: the device behind the name must be a scanner.
bool TransportSession::confirmScanner(std::string& refusal) {
    std::uint8_t command[6];
    std::uint8_t data[36] = {};
    // Goes straight to the port, so this INQUIRY is neither counted nor traced. transportResult
    // takes a short reply as a failure, so a device that returns fewer than 36 bytes is refused.
    const Request request = inquiryRequest(command, data, sizeof data);
    const Outcome outcome = port_.execute(request);
    const std::uint32_t result = transportResult(request, outcome);
    if (result != kResultGood) {
        refusal = path_ + " did not answer INQUIRY" + (outcome.failure.empty() ? "" : ": " + outcome.failure);
        return false;
    }
    // The low five bits are the device type, the upper three a qualifier: 0x06 gives 6 and passes,
    // 0x7f gives 31 and is refused.
    if ((data[0] & 0x1F) != 6) {
        refusal = path_ + " is not a scanner (SCSI device type " + std::to_string(data[0] & 0x1F) + ")";
        return false;
    }
    return true;
}

std::uint32_t TransportSession::execute(const void* slot, const void* dataIn, const void* dataOut) {
    if (!open_) {
        fail("no scanner attached" + (noScanner_.empty() ? std::string() : " (" + noScanner_ + ")"));
        return kResultTransportFailure;
    }
    Request request;
    std::string reason;
    // A command refused here touches neither the device, the count nor the kept sense.
    if (!buildRequest(slot, dataIn, dataOut, maxTransfer_, request, reason)) {
        fail(path_ + ": refused " + reason);
        return kResultTransportFailure;
    }
    ++commands_;
    // A request answered here still gets a number and a trace line, though the device never sees
    // it.
    if (sense_.answer(request)) {
        traceCommand(request, kResultGood, nullptr);
        return kResultGood;
    }
    const Outcome outcome = port_.execute(request);
    // Tested before a result is formed, because the handle is useless now: with the port closed,
    // later commands stop at the open_ check above and report this loss.
    if (outcome.deviceLost) {
        port_.close();
        open_ = false;
        sense_.clear();
        traceCommand(request, kResultTransportFailure, &outcome);
        noScanner_ = path_ + " was lost";
        fail(path_ + " is gone (" + outcome.failure + "); the next attach looks for it again");
        return kResultTransportFailure;
    }
    const std::uint32_t result = transportResult(request, outcome);
    // Bytes the device never sent are zeros, not whatever the buffer held.
    if (request.direction == Direction::fromDevice && outcome.residual != 0)
        std::memset(request.data + request.length - std::min(outcome.residual, request.length), 0,
                    std::min(outcome.residual, request.length));
    traceCommand(request, result, &outcome);
    if (result == kResultTransportFailure)
        fail(path_ + ": " + (outcome.failure.empty() ? "command failed" : outcome.failure));
    // Runs after failures and busy replies too, so sense from an earlier command cannot be handed
    // out for this one.
    sense_.afterCommand(result, outcome);
    return result;
}

}  // namespace quillon::transports
