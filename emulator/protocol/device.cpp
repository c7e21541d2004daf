/*
 * Carries out scanner commands one at a time and keeps the settings and scan state between them.
 * execute() asks the fault injector first, then either answers from the fault or calls dispatch(),
 * which checks the command against its rule and picks a handler. Handlers report through an
 * Answer, which execute() turns into a result code, pending sense, a byte count and a trace line.
 * A mode page and a window must have been accepted before scan() starts a pass; dataStatus() and
 * read() then work on the last entry of passes_. Warm-up, data-ready and line timing are all
 * measured on the clock passed in.
 */
#include "device.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "identity.h"
#include "pass_setup.h"

namespace talvex {

// A fresh Answer already means success with nothing moved, so a handler fills in only what
// differs.
struct Device::Answer {
    std::uint32_t result = kResultGood;
    Sense sense;
    std::uint32_t inBytes = 0;    // moved into the data-in buffer
    std::uint32_t fullBytes = 0;  // what would have moved without a short-transfer fault
    std::uint32_t outBytes = 0;   // taken from the data-out buffer
    std::string note;             // decoded fields, or why the command was refused
};

namespace {

// High byte first: 0x01 0x2C gives 300. The sizes in dataStatus() go the other way round.
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// Moves a short response into the data-in buffer: at most the allocation length, what the
// buffer holds and what a short-transfer fault allows.
void deliver(Device::Answer& a, const Exchange& x, const Device::Delivery& d, const std::uint8_t* data,
             std::uint32_t size, std::uint32_t allocation) {
    // Kept before the fault cuts anything, so that execute() can tell an injected short transfer
    // from a host that simply asked for less.
    a.fullBytes = std::min({size, allocation, x.dataIn != nullptr ? x.inLength : 0u});
    std::uint32_t n = std::min(a.fullBytes, d.limit);
    // Halving rounds down: 6 status bytes become 3, and a single byte becomes none. With n at 0
    // the copy is skipped, which also covers a null buffer.
    if (d.halve) n /= 2;
    if (n != 0) std::memcpy(x.dataIn, data, n);
    a.inBytes = n;
}

// For refusals whose note a decoder has already written; Device::refuse() formats a new one. Since
// the Answer is new, both byte counts are 0 whatever the handler had done.
Device::Answer refused(const Sense& sense, std::string note = {}) {
    Device::Answer a;
    a.result = kResultCheckCondition;
    a.sense = sense;
    a.note = std::move(note);
    return a;
}

bool announced(const Identity& identity, Announcement needs) {
    switch (needs) {
        case Announcement::extendedSettings:
            return identity.extendedSettingsAnnounced();
        case Announcement::scanOptions:
            return identity.scanOptionsAnnounced();
        case Announcement::none:
            break;
    }
    return true;
}

}  // namespace

// The clock is held by reference and must outlive the device, and the document must not be null
// because scan() dereferences it. The initializers read config_ rather than the parameter, which
// has been moved from by then; this relies on config_ being declared first.
Device::Device(Configuration configuration, Clock& clock, std::shared_ptr<const Document> document,
               std::shared_ptr<TraceSink> trace)
    : config_(std::move(configuration)),
      clock_(clock),
      document_(std::move(document)),
      trace_(std::move(trace)),
      faults_(config_.faults),
      powerOnUs_(clock.nowUs()) {
    if (trace_) {
        trace_->write(traceText("%10.3f  power on: model 0x%02x, %u dpi, %s time, %s", 0.0,
                                config_.identity.modelCode, config_.optics.baseResolution,
                                config_.time == TimeMode::simulated ? "simulated" : "real",
                                document_->describe().c_str()));
        for (const FaultRule& f : config_.faults) trace_->write("            fault armed: " + f.text);
    }
}

Device::~Device() = default;

// Milliseconds are widened to 64 bits before scaling to microseconds: 5000 ms gives 5000000. A
// warm-up of 0 is over at once, as the unsigned difference is never below 0.
bool Device::warmingUp() {
    return clock_.nowUs() - powerOnUs_ < static_cast<std::uint64_t>(config_.warmupMs) * 1000;
}

void Device::attach(const std::uint16_t words[4]) {
    if (trace_)
        trace_->write(traceText("%10.3f  attach %u %u %u %u", (clock_.nowUs() - powerOnUs_) / 1e6, words[0],
                                words[1], words[2], words[3]));
}

std::uint32_t Device::execute(const Exchange& x) {
    ++commands_;
    const std::uint64_t startUs = clock_.nowUs();
    // 0xFF stands in when there are no command bytes to read. A zero-length command is not shown
    // to the fault injector, so it does not advance the occurrence counts.
    const std::uint8_t opcode = x.commandLength != 0 && x.command != nullptr ? x.command[0] : 0xFF;
    const FaultRule* fault = x.commandLength != 0 ? faults_.onCommand(opcode) : nullptr;

    Answer a;
    // These four faults replace dispatch() entirely, so the command changes no settings, starts no
    // scan and reads no lines. The remaining actions let it run and alter parts of its answer.
    if (fault != nullptr && fault->action == FaultAction::busy) {
        a.result = kResultBusy;
    } else if (fault != nullptr && fault->action == FaultAction::check) {
        a = refused(fault->sense);
    } else if (fault != nullptr && fault->action == FaultAction::transport) {
        a.result = kResultTransportFailure;
    } else if (fault != nullptr && fault->action == FaultAction::result) {
        a.result = fault->result;
    } else {
        // Set before dispatch() so that this very inquiry already reports the new model. It stays
        // for later inquiries until another model fault replaces it.
        if (fault != nullptr && fault->action == FaultAction::model) modelOverride_ = fault->model;
        a = dispatch(x, fault);
    }
    // A host adapter sees a transfer end early and says so, unless the rule hides it.
    if (fault != nullptr && fault->action == FaultAction::shortData && !fault->hideUnderrun &&
        a.result == kResultGood && a.inBytes < a.fullBytes) {
        // The handler has already run, so its effects stand although the host sees a failure. For
        // short=100 on a 300-byte read, 100 bytes are in the buffer and the read position has
        // moved past all the lines asked for.
        a.result = kResultTransportFailure;
        if (trace_) a.note += traceText("; underrun, %u of %u bytes", a.inBytes, a.fullBytes);
    }
    // Sense data describe the last command; REQUEST SENSE itself hands them over.
    if (opcode != op::kRequestSense)
        pendingSense_ = a.result == kResultCheckCondition ? a.sense : sense::kNone;
    lastInBytes_ = a.inBytes;
    if (trace_) writeTrace(x, a, fault, startUs);
    return a.result;
}

std::string* Device::noteOf(Answer& a) { return trace_ ? &a.note : nullptr; }

// Formats the reason only when tracing; text beyond 255 characters is cut off by vsnprintf.
Device::Answer Device::refuse(const Sense& sense, const char* pattern, ...) {
    Answer a = refused(sense);
    if (trace_) {
        char buffer[256];
        va_list args;
        va_start(args, pattern);
        std::vsnprintf(buffer, sizeof buffer, pattern, args);
        va_end(args);
        a.note = buffer;
    }
    return a;
}

// The checks every command of an opcode gets from its rule, in order: known, its length, the
// warm-up, its announcement, its reserved bytes; then the command's own handler.
Device::Answer Device::dispatch(const Exchange& x, const FaultRule* fault) {
    if (x.command == nullptr || x.commandLength == 0)
        return refuse(sense::kInvalidCommandField, "no command bytes");
    const std::uint8_t opcode = x.command[0];
    const CommandRule* rule = commandRule(opcode);
    if (rule == nullptr) return refuse(sense::kInvalidOpcode, "unknown opcode 0x%02x", opcode);
    // The match is exact. Handlers index fixed positions such as command[4] or command[9] without
    // testing the length again, so they depend on this check and on the length in the rule.
    if (x.commandLength != rule->length)
        return refuse(sense::kInvalidCommandField, "%u command bytes, expected %u",
                      static_cast<unsigned>(x.commandLength), static_cast<unsigned>(rule->length));
    // A fault that answers in place of the device applies during the warm-up too.
    const bool neverReady =
        opcode == op::kTestUnitReady && fault != nullptr && fault->action == FaultAction::notReady;
    // Without the neverReady exception, a device set to answer busy while warming up would hide
    // the not-ready fault, because testUnitReady() would not be reached.
    if (!neverReady && !rule->duringWarmup && warmingUp()) {
        // The two answers differ for the host: not ready is a check condition that leaves sense
        // data to fetch, while busy leaves none.
        if (config_.warmupAnswer == WarmupAnswer::notReady) return refuse(sense::kWarmingUp, "warming up");
        Answer busy;
        busy.result = kResultBusy;
        if (trace_) busy.note = "warming up";
        return busy;
    }
    // The sense is the same as for an unknown opcode, so to the host an unannounced command does
    // not exist. Only the trace note tells the two apart.
    if (!announced(config_.identity, rule->needs))
        return refuse(sense::kInvalidOpcode, "%s",
                      rule->needs == Announcement::extendedSettings
                          ? "extended settings not announced (inquiry byte 71)"
                          : "scan options not announced (inquiry byte 63)");
    // Bit i of the mask stands for command byte i: a mask of 0x0C demands zeros in bytes 2 and 3.
    // Byte 0 is the opcode and is skipped.
    for (int i = 1; i < rule->length; ++i)
        if ((rule->reservedBytes >> i & 1) != 0 && x.command[i] != 0)
            return refuse(sense::kInvalidCommandField, "command byte %d is 0x%02x, expected 0", i,
                          x.command[i]);
    // A short transfer moves half the data in, unless the rule says how many bytes.
    Delivery delivery;
    // Only handlers that return data receive the delivery; for the others a short-transfer fault
    // changes nothing.
    if (fault != nullptr && fault->action == FaultAction::shortData) {
        if (fault->shortBytes != 0)
            delivery.limit = fault->shortBytes;
        else
            delivery.halve = true;
    }
    switch (opcode) {
        case op::kTestUnitReady:
            return testUnitReady(x, fault);
        case op::kRequestSense:
            return requestSense(x, delivery);
        case op::kInquiry:
            return inquiry(x, delivery);
        case op::kModeSelect:
            return modeSelect(x);
        case op::kExtendedSettings:
            return extendedSettingsCommand(x);
        case op::kScanOptions:
            return scanOptionsCommand(x);
        case op::kSetWindow:
            return setWindow(x);
        case op::kSendToneTable:
            return sendToneTable(x);
        case op::kScan:
            return scan(x);
        case op::kDataStatus:
            return dataStatus(x, delivery, fault);
        case op::kRead:
            return read(x, delivery);
        // Reached by an opcode that has a rule but no case above, so a new command needs both.
        default:
            return refused(sense::kInvalidOpcode);
    }
}

Device::Answer Device::testUnitReady(const Exchange& x, const FaultRule* fault) {
    if (fault != nullptr && fault->action == FaultAction::notReady)
        return refuse(sense::kWarmingUp, "not ready");
    Answer a;
    explain(noteOf(a), "timeout %u s", x.timeoutSeconds);
    return a;
}

// Sense is handed over once: it is cleared however few bytes the allocation let through, even
// none. The note has to be built before that.
Device::Answer Device::requestSense(const Exchange& x, const Delivery& delivery) {
    const std::uint8_t data[4] = {pendingSense_.classByte, pendingSense_.detail1, pendingSense_.detail2, 0};
    Answer a;
    deliver(a, x, delivery, data, sizeof data, x.command[4]);
    if (trace_) {
        const char* text = describeSense(pendingSense_);
        a.note = traceText("allocation %u; sense %02x %02x %02x%s%s", x.command[4], data[0], data[1], data[2],
                           text ? ": " : "", text ? text : "");
    }
    pendingSense_ = sense::kNone;
    return a;
}

Device::Answer Device::inquiry(const Exchange& x, const Delivery& delivery) {
    // The override goes into a copy, so it changes what is reported but not the announcements
    // dispatch() and scan() read from config_.
    Identity identity = config_.identity;
    if (modelOverride_) identity.modelCode = *modelOverride_;
    const auto data = inquiryData(identity);
    Answer a;
    deliver(a, x, delivery, data.data(), static_cast<std::uint32_t>(data.size()), x.command[4]);
    explain(noteOf(a), "allocation %u; model 0x%02x", x.command[4], identity.modelCode);
    return a;
}

Device::Answer Device::modeSelect(const Exchange& x) {
    // The length in the command must equal the page exactly, while the host's buffer may be
    // larger; the surplus is not taken.
    if (x.command[4] != kModePageLength)
        return refuse(sense::kLengthMismatch, "list length %u, the page has %u bytes", x.command[4],
                      kModePageLength);
    if (x.dataOut == nullptr || x.outLength < kModePageLength)
        return refuse(sense::kLengthMismatch, "data out %u bytes, the page has %u", x.outLength,
                      kModePageLength);
    Answer a;
    // Decoded into a local and stored only when accepted, so a refused page leaves the previous
    // mode in force. setWindow() does the same.
    ModePage m;
    const Sense verdict = decodeModePage(x.dataOut, config_.optics, m, noteOf(a));
    if (verdict != sense::kNone) return refused(verdict, std::move(a.note));
    a.outBytes = kModePageLength;
    mode_ = m;
    return a;
}

// Unlike the mode page and window, these settings have defaults from power-on, so scan() does not
// insist on having received them.
Device::Answer Device::extendedSettingsCommand(const Exchange& x) {
    if (x.command[4] != kExtendedSettingsLength)
        return refuse(sense::kLengthMismatch, "list length %u, the list has %u bytes", x.command[4],
                      kExtendedSettingsLength);
    if (x.dataOut == nullptr || x.outLength < kExtendedSettingsLength)
        return refuse(sense::kLengthMismatch, "data out %u bytes, the list has %u", x.outLength,
                      kExtendedSettingsLength);
    Answer a;
    const Sense verdict = decodeExtendedSettings(x.dataOut, extended_, noteOf(a));
    if (verdict != sense::kNone) return refused(verdict, std::move(a.note));
    a.outBytes = kExtendedSettingsLength;
    return a;
}

Device::Answer Device::scanOptionsCommand(const Exchange& x) {
    // The upper four bits must all be set: 0xF3 is accepted, 0x73 refused.
    if ((x.command[4] & 0xF0) != 0xF0)
        return refuse(sense::kInvalidCommandField, "options 0x%02x", x.command[4]);
    scanOptions_ = x.command[4];
    Answer a;
    explain(noteOf(a), "options 0x%02x", scanOptions_);
    return a;
}

Device::Answer Device::setWindow(const Exchange& x) {
    const std::uint32_t length = x.command[4];
    // The list length alone selects the window layout; a negative side means no layout has that
    // length. It comes first because the decoder needs the side.
    const int side = windowPatternSide(length);
    if (side < 0) return refuse(sense::kLengthMismatch, "list length %u fits no window", length);
    if (x.dataOut == nullptr || x.outLength < length)
        return refuse(sense::kLengthMismatch, "data out %u bytes, the list has %u", x.outLength, length);
    Answer a;
    Window w;
    const Sense verdict = decodeWindow(x.dataOut, side, config_.optics, w, noteOf(a));
    if (verdict != sense::kNone) return refused(verdict, std::move(a.note));
    a.outBytes = length;
    window_ = std::move(w);
    return a;
}

Device::Answer Device::sendToneTable(const Exchange& x) {
    if (x.command[2] != 0x27) return refuse(sense::kInvalidCommandField, "type byte 0x%02x", x.command[2]);
    Answer a;
    ToneTableShape shape;
    // The shape gives the table's size in bytes, so it has to be worked out before the data-out
    // length can be checked.
    const Sense verdict = toneTableShape(x.command[9], be16(x.command + 7), shape, noteOf(a));
    if (verdict != sense::kNone) return refused(verdict, std::move(a.note));
    if (x.dataOut == nullptr || x.outLength < shape.bytes)
        return refuse(sense::kLengthMismatch, "data out %u bytes, the table has %u", x.outLength,
                      shape.bytes);
    // tones_ has four entries, so a shape that was accepted must carry a channel from 0 to 3. A
    // new table replaces the earlier one for that channel.
    tones_[shape.channel] = decodeToneTable(shape, x.dataOut);
    a.outBytes = shape.bytes;
    return a;
}

Device::Answer Device::scan(const Exchange& x) {
    const std::uint8_t startByte = x.command[4];
    Answer a;
    // Stop comes before the mode and window checks, so it succeeds at any time, even when idle.
    // The pass stays in passes_ and nextLine_ keeps its value, so linesSent() still tells how far
    // the stopped scan got.
    if (startByte == start::kStop) {
        if (trace_)
            a.note = phase_ == ScanPhase::scanning
                         ? traceText("stop after %u of %u lines", nextLine_, passes_.back().lines)
                         : std::string("stop");
        phase_ = ScanPhase::idle;
        renderer_.reset();
        return a;
    }
    if (!validStartByte(startByte))
        return refuse(sense::kInvalidCommandField, "start byte 0x%02x", startByte);
    if (!mode_) return refuse(sense::kOutOfSequence, "no mode page yet");
    if (!window_) return refuse(sense::kOutOfSequence, "no window yet");
    PassRequest request;
    request.startByte = startByte;
    request.mode = &*mode_;
    request.window = &*window_;
    request.optics = config_.optics;
    // Without announced extended settings, samples are 8 bits whatever extended_ holds.
    request.sampleBits = static_cast<std::uint8_t>(
        config_.identity.extendedSettingsAnnounced() ? sampleBitsOfCode(extended_.sampleCode) : 8);
    request.tones = tones_;
    PassParameters pass;
    const Sense verdict = buildPass(request, pass, noteOf(a));
    // Scan state is touched only below this point, so a refused start leaves a scan already under
    // way as it was.
    if (verdict != sense::kNone) return refused(verdict, std::move(a.note));

    // A start needs no stop before it; it simply replaces the current pass. push_back may move the
    // stored passes, so references taken earlier no longer hold, and the renderer is made
    // afterwards from the new last element.
    passes_.push_back(std::move(pass));
    renderer_ = std::make_unique<PassRenderer>(*document_, passes_.back());
    readyAtUs_ = clock_.nowUs() + static_cast<std::uint64_t>(config_.dataReadyMs) * 1000;
    nextLine_ = 0;
    phase_ = ScanPhase::scanning;
    return a;
}

Device::Answer Device::dataStatus(const Exchange& x, const Delivery& delivery, const FaultRule* fault) {
    // The phase leaves idle only after a pass has been stored, so this check is also what makes
    // passes_.back() valid.
    if (phase_ == ScanPhase::idle) return refuse(sense::kOutOfSequence, "no scan started");
    const PassParameters& pass = passes_.back();
    // The fault alters this report only. read() asks dataReady() itself and still delivers once
    // the time has come.
    const bool ready = dataReady() && !(fault != nullptr && fault->action == FaultAction::notReady);
    const std::uint16_t w = pass.reportedWidth(), h = pass.lines;
    // Byte 0 is 0 when ready and 1 when not. Width and height follow low byte first, so 2550 goes
    // out as F6 09. The height is that of the whole pass, not of the lines left.
    const std::uint8_t data[6] = {static_cast<std::uint8_t>(ready ? 0 : 1), static_cast<std::uint8_t>(w),
                                  static_cast<std::uint8_t>(w >> 8),        static_cast<std::uint8_t>(h),
                                  static_cast<std::uint8_t>(h >> 8),        0};
    Answer a;
    deliver(a, x, delivery, data, sizeof data, x.command[4]);
    explain(noteOf(a), "%s, W %u, H %u", ready ? "ready" : "not ready", w, h);
    return a;
}

Device::Answer Device::read(const Exchange& x, const Delivery& delivery) {
    const std::uint32_t count = be16(x.command + 3);
    if (phase_ == ScanPhase::idle) return refuse(sense::kOutOfSequence, "no scan started");
    if (!dataReady()) return refuse(sense::kDataNotReady, "data not ready");
    const PassParameters& pass = passes_.back();
    // There is no partial read: with 96 of 100 lines sent, asking for 8 is refused and the
    // remaining 4 stay available.
    if (nextLine_ + count > pass.lines)
        return refuse(sense::kReadPastEnd, "%u lines asked, %u of %u left", count, pass.lines - nextLine_,
                      pass.lines);
    const std::uint32_t bytes = count * pass.lineBytes();
    // A read of zero lines needs no buffer.
    if (bytes != 0 && (x.dataIn == nullptr || x.inLength < bytes))
        return refuse(sense::kLengthMismatch, "%u lines need %u bytes, data in holds %u", count, bytes,
                      x.inLength);

    // The head moves on at its own pace from the moment the data were ready.
    const std::uint64_t now = clock_.nowUs();
    // The schedule counts from readyAtUs_, not from the previous read. With data ready at 1000000,
    // 500 us a line and 10 lines sent, 20 more are due at 1015000; a host that asks later than
    // that gets them without waiting.
    const std::uint64_t doneUs =
        std::max(now, readyAtUs_ + static_cast<std::uint64_t>(nextLine_ + count) * config_.lineUs);
    // On a timeout the full limit passes on the clock, but nextLine_ stays, so the same lines can
    // be asked for again. If 3 s were needed and the limit was 2 s, an immediate retry waits only
    // 1 s more.
    if (x.timeoutSeconds != 0 && doneUs - now > x.timeoutSeconds * 1000000ull) {
        clock_.waitUntilUs(now + x.timeoutSeconds * 1000000ull);
        Answer late;
        late.result = kResultTransportFailure;
        explain(noteOf(late), "timed out after %u s", x.timeoutSeconds);
        return late;
    }
    clock_.waitUntilUs(doneUs);

    Answer a;
    const std::uint32_t moved = delivery.halve ? bytes / 2 : std::min(bytes, delivery.limit);
    if (moved == bytes) {
        renderer_->render(nextLine_, count, x.dataIn);
    } else {
        // The renderer writes whole lines, so a cut transfer is rendered aside and only its first
        // part copied. The host's buffer beyond that stays untouched.
        scratch_.resize(bytes);
        renderer_->render(nextLine_, count, scratch_.data());
        std::memcpy(x.dataIn, scratch_.data(), moved);
    }
    a.inBytes = moved;
    a.fullBytes = bytes;
    explain(noteOf(a), "%u lines from line %u of %u", count, nextLine_, pass.lines);
    // Advances by the lines asked for even when a fault cut the transfer; the bytes held back are
    // not offered again.
    nextLine_ += count;
    if (nextLine_ == pass.lines) phase_ = ScanPhase::complete;
    return a;
}

// Needs trace_ to be set, which execute() checks. The line is stamped with the start of the
// command, counted from power-on.
void Device::writeTrace(const Exchange& x, const Answer& a, const FaultRule* fault, std::uint64_t startUs) {
    std::string line =
        traceText("%10.3f  #%-5lu ", (startUs - powerOnUs_) / 1e6, static_cast<unsigned long>(commands_));
    const std::uint8_t opcode = x.commandLength != 0 && x.command != nullptr ? x.command[0] : 0xFF;
    const char* name = commandName(opcode);
    line += traceText("%-18s ", name ? name : "?");
    line += hexBytes(x.command, x.commandLength);
    if (!a.note.empty()) line += "  " + a.note;
    if (a.outBytes != 0)
        line += "  | out " + std::to_string(a.outBytes) + ": " + hexBytes(x.dataOut, a.outBytes, 16);
    // Also appears for refused commands, whose outBytes is 0, so the trace shows data the device
    // did not take.
    if (x.outLength > a.outBytes && x.dataOut != nullptr && opcode != 0xFF)
        line += "  | host offered " + std::to_string(x.outLength) + " bytes out";
    if (a.inBytes != 0)
        line += "  | in " + std::to_string(a.inBytes) + ": " + hexBytes(x.dataIn, a.inBytes, 16);
    switch (a.result) {
        case kResultGood:
            line += "  -> good";
            break;
        case kResultCheckCondition: {
            const char* text = describeSense(a.sense);
            line +=
                traceText("  -> check %02x %02x %02x", a.sense.classByte, a.sense.detail1, a.sense.detail2);
            if (text != nullptr) line += std::string(" (") + text + ")";
            break;
        }
        case kResultBusy:
            line += "  -> busy";
            break;
        case kResultTransportFailure:
            line += "  -> transport failure";
            break;
        // Any other number comes from a result fault, which passes its value through as it is.
        default:
            line += "  -> result " + std::to_string(a.result);
    }
    const std::uint64_t took = clock_.nowUs() - startUs;
    // Durations below 1 ms are left out.
    if (took >= 1000) line += traceText(" (%.3f s)", took / 1e6);
    // Names the rule that matched, even if it had no effect on this command.
    if (fault != nullptr) line += "  [fault " + fault->text + "]";
    trace_->write(line);
}

}  // namespace talvex
