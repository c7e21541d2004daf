#include "device.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "halftone.h"
#include "identity.h"

namespace talvex {

struct Device::Answer {
    std::uint32_t result = kResultGood;
    Sense sense;
    std::uint32_t inBytes = 0;   // moved into the data-in buffer
    std::uint32_t fullBytes = 0;  // what would have moved without a short-transfer fault
    std::uint32_t outBytes = 0;  // taken from the data-out buffer
    std::string note;            // decoded fields, or why the command was refused
};

namespace {

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

Device::Answer refuse(const Sense& sense, std::string note) {
    Device::Answer a;
    a.result = kResultCheckCondition;
    a.sense = sense;
    a.note = std::move(note);
    return a;
}

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    char buffer[256];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return buffer;
}

// Moves a short response into the data-in buffer: at most the allocation length, what the
// buffer holds and what a short-transfer fault allows.
void deliver(Device::Answer& a, const Exchange& x, const Device::Delivery& d, const std::uint8_t* data,
             std::uint32_t size, std::uint32_t allocation) {
    a.fullBytes = std::min({size, allocation, x.dataIn != nullptr ? x.inLength : 0u});
    std::uint32_t n = std::min(a.fullBytes, d.limit);
    if (d.halve) n /= 2;
    if (n != 0) std::memcpy(x.dataIn, data, n);
    a.inBytes = n;
}

// The command bytes at `indices` must be 0.
bool reservedBytesClear(const Exchange& x, std::initializer_list<int> indices, std::string& note) {
    for (int i : indices)
        if (x.command[i] != 0) {
            note = format("command byte %d is 0x%02x, expected 0", i, x.command[i]);
            return false;
        }
    return true;
}

std::size_t expectedCommandLength(std::uint8_t opcode) { return opcode >= 0x20 ? 10 : 6; }

int sampleBitsOfCode(std::uint8_t code) {
    switch (code) {
        case 1:
            return 4;
        case 2:
            return 10;
        case 4:
            return 12;
        default:
            return 8;
    }
}

const char* channelName(Channel c) {
    switch (c) {
        case Channel::red:
            return "channel 1 (red)";
        case Channel::green:
            return "channel 2 (green)";
        case Channel::blue:
            return "channel 3 (blue)";
        case Channel::luminance:
            break;
    }
    return "monochrome";
}

}  // namespace

Device::Device(Configuration configuration, Clock& clock, std::shared_ptr<const Document> document,
               std::shared_ptr<TraceSink> trace)
    : config_(std::move(configuration)),
      clock_(clock),
      document_(std::move(document)),
      trace_(std::move(trace)),
      faults_(config_.faults),
      powerOnUs_(clock.nowUs()) {
    if (trace_) {
        trace_->write(format("%10.3f  power on: model 0x%02x, %u dpi, %s time, %s", 0.0,
                             config_.identity.modelCode, config_.optics.baseResolution,
                             config_.time == TimeMode::simulated ? "simulated" : "real",
                             document_->describe().c_str()));
        for (const FaultRule& f : config_.faults) trace_->write("            fault armed: " + f.text);
    }
}

Device::~Device() = default;

bool Device::warmingUp() {
    return clock_.nowUs() - powerOnUs_ < static_cast<std::uint64_t>(config_.warmupMs) * 1000;
}

void Device::attach(const std::uint16_t words[4]) {
    if (trace_)
        trace_->write(format("%10.3f  attach %u %u %u %u", (clock_.nowUs() - powerOnUs_) / 1e6, words[0],
                             words[1], words[2], words[3]));
}

std::uint32_t Device::execute(const Exchange& x) {
    ++commands_;
    const std::uint64_t startUs = clock_.nowUs();
    const std::uint8_t opcode = x.commandLength != 0 && x.command != nullptr ? x.command[0] : 0xFF;
    const FaultRule* fault = x.commandLength != 0 ? faults_.onCommand(opcode) : nullptr;

    Answer a;
    if (fault != nullptr && fault->action == FaultAction::busy) {
        a.result = kResultBusy;
    } else if (fault != nullptr && fault->action == FaultAction::check) {
        a = refuse(fault->sense, "");
    } else if (fault != nullptr && fault->action == FaultAction::transport) {
        a.result = kResultTransportFailure;
    } else if (fault != nullptr && fault->action == FaultAction::result) {
        a.result = fault->result;
    } else {
        if (fault != nullptr && fault->action == FaultAction::model) modelOverride_ = fault->model;
        a = dispatch(x, fault);
    }
    // A host adapter sees a transfer end early and says so, unless the rule hides it.
    if (fault != nullptr && fault->action == FaultAction::shortData && !fault->hideUnderrun &&
        a.result == kResultGood && a.inBytes < a.fullBytes) {
        a.result = kResultTransportFailure;
        a.note += format("; underrun, %u of %u bytes", a.inBytes, a.fullBytes);
    }
    // Sense data describe the last command; REQUEST SENSE itself hands them over.
    if (opcode != op::kRequestSense)
        pendingSense_ = a.result == kResultCheckCondition ? a.sense : sense::kNone;
    if (trace_) writeTrace(x, a, fault, startUs);
    return a.result;
}

Device::Answer Device::dispatch(const Exchange& x, const FaultRule* fault) {
    if (x.command == nullptr || x.commandLength == 0)
        return refuse(sense::kInvalidCommandField, "no command bytes");
    const std::uint8_t opcode = x.command[0];
    if (commandName(opcode) == nullptr)
        return refuse(sense::kInvalidOpcode, format("unknown opcode 0x%02x", opcode));
    if (x.commandLength != expectedCommandLength(opcode))
        return refuse(sense::kInvalidCommandField,
                      format("%u command bytes, expected %u", static_cast<unsigned>(x.commandLength),
                             static_cast<unsigned>(expectedCommandLength(opcode))));
    // A fault that answers in place of the device applies during the warm-up too.
    if (opcode == op::kTestUnitReady && fault != nullptr && fault->action == FaultAction::notReady)
        return testUnitReady(x, fault);
    if (opcode != op::kInquiry && opcode != op::kRequestSense && warmingUp()) {
        if (config_.warmupAnswer == WarmupAnswer::notReady) return refuse(sense::kWarmingUp, "warming up");
        Answer busy;
        busy.result = kResultBusy;
        busy.note = "warming up";
        return busy;
    }
    // A short transfer moves half the data in, unless the rule says how many bytes.
    Delivery delivery;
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
        default:
            return refuse(sense::kInvalidOpcode, "");
    }
}

Device::Answer Device::testUnitReady(const Exchange& x, const FaultRule* fault) {
    std::string note;
    if (!reservedBytesClear(x, {1, 2, 3, 4, 5}, note)) return refuse(sense::kInvalidCommandField, note);
    if (fault != nullptr && fault->action == FaultAction::notReady)
        return refuse(sense::kWarmingUp, "not ready");
    Answer a;
    a.note = format("timeout %u s", x.timeoutSeconds);
    return a;
}

Device::Answer Device::requestSense(const Exchange& x, const Delivery& delivery) {
    std::string note;
    if (!reservedBytesClear(x, {1, 2, 3, 5}, note)) return refuse(sense::kInvalidCommandField, note);
    const std::uint8_t data[4] = {pendingSense_.classByte, pendingSense_.detail1, pendingSense_.detail2, 0};
    Answer a;
    deliver(a, x, delivery, data, sizeof data, x.command[4]);
    const char* text = describeSense(pendingSense_);
    a.note = format("allocation %u; sense %02x %02x %02x%s%s", x.command[4], data[0], data[1], data[2],
                    text ? ": " : "", text ? text : "");
    pendingSense_ = sense::kNone;
    return a;
}

Device::Answer Device::inquiry(const Exchange& x, const Delivery& delivery) {
    std::string note;
    if (!reservedBytesClear(x, {1, 2, 3, 5}, note)) return refuse(sense::kInvalidCommandField, note);
    Identity identity = config_.identity;
    if (modelOverride_) identity.modelCode = *modelOverride_;
    const auto data = inquiryData(identity);
    Answer a;
    deliver(a, x, delivery, data.data(), static_cast<std::uint32_t>(data.size()), x.command[4]);
    a.note = format("allocation %u; model 0x%02x", x.command[4], identity.modelCode);
    return a;
}

Device::Answer Device::modeSelect(const Exchange& x) {
    std::string note;
    if (!reservedBytesClear(x, {1, 2, 3, 5}, note)) return refuse(sense::kInvalidCommandField, note);
    constexpr std::uint32_t kPageLength = 11;
    if (x.command[4] != kPageLength)
        return refuse(sense::kLengthMismatch,
                      format("list length %u, the page has %u bytes", x.command[4], kPageLength));
    if (x.dataOut == nullptr || x.outLength < kPageLength)
        return refuse(sense::kLengthMismatch,
                      format("data out %u bytes, the page has %u", x.outLength, kPageLength));
    const std::uint8_t* p = x.dataOut;
    ModePage m;
    m.code = p[0], m.percent = p[1], m.paramC = p[2], m.paramA = p[3], m.halftone = p[4], m.pageCode = p[5];
    m.levels = {p[6], p[10], p[7]};
    m.heightLimit = le16(p + 8);
    Answer a;
    a.outBytes = kPageLength;
    if (m.code != 0x8B && m.code != 0x9B)
        return refuse(sense::kInvalidParameter, format("page byte 0 is 0x%02x", m.code));
    if (m.percent < 1 || m.percent > 100)
        return refuse(sense::kInvalidParameter, format("resolution %u%% outside 1-100", m.percent));
    if (m.paramC < 1 || m.paramC > 240)
        return refuse(sense::kInvalidParameter, format("byte 2 is %u, outside 1-240", m.paramC));
    if (m.paramA < 1 || m.paramA > 14)
        return refuse(sense::kInvalidParameter, format("byte 3 is %u, outside 1-14", m.paramA));
    if (m.pageCode < 1 || m.pageCode > 5)
        return refuse(sense::kInvalidParameter, format("byte 5 is %u, outside 1-5", m.pageCode));
    if (m.levels.shadow >= m.levels.highlight)
        return refuse(sense::kInvalidParameter,
                      format("shadow %u not below highlight %u", m.levels.shadow, m.levels.highlight));
    if (m.heightLimit == 0 || m.heightLimit > config_.optics.bedLines)
        return refuse(sense::kInvalidParameter,
                      format("height limit %u outside 1-%u", m.heightLimit, config_.optics.bedLines));
    mode_ = m;
    a.note = format("%u dpi (%u%%), c %u, a %u, halftone %u, page %u, levels %u/%u/%u, height %u%s",
                    m.percent * config_.optics.baseResolution / 100, m.percent, m.paramC, m.paramA,
                    m.halftone, m.pageCode, m.levels.shadow, m.levels.midpoint, m.levels.highlight,
                    m.heightLimit, m.code == 0x9B ? ", custom pattern" : "");
    return a;
}

Device::Answer Device::extendedSettingsCommand(const Exchange& x) {
    if (!config_.identity.extendedSettingsAnnounced())
        return refuse(sense::kInvalidOpcode, "extended settings not announced (inquiry byte 71)");
    std::string note;
    if (!reservedBytesClear(x, {1, 2, 3, 5}, note)) return refuse(sense::kInvalidCommandField, note);
    constexpr std::uint32_t kListLength = 10;
    if (x.command[4] != kListLength)
        return refuse(sense::kLengthMismatch,
                      format("list length %u, the list has %u bytes", x.command[4], kListLength));
    if (x.dataOut == nullptr || x.outLength < kListLength)
        return refuse(sense::kLengthMismatch,
                      format("data out %u bytes, the list has %u", x.outLength, kListLength));
    const std::uint8_t* p = x.dataOut;
    const auto paramB = static_cast<std::int8_t>(p[1]);
    if (p[0] != 0) return refuse(sense::kInvalidParameter, format("byte 0 is 0x%02x", p[0]));
    if (paramB < -100 || paramB > 100)
        return refuse(sense::kInvalidParameter, format("byte 1 is %d, outside -100-100", paramB));
    if (p[2] != 0 && p[2] != 1 && p[2] != 2 && p[2] != 4)
        return refuse(sense::kInvalidParameter, format("sample width code %u", p[2]));
    if (p[3] > 1) return refuse(sense::kInvalidParameter, format("byte 3 is %u", p[3]));
    for (int i = 4; i < 10; ++i)
        if (p[i] != 0) return refuse(sense::kInvalidParameter, format("byte %d is 0x%02x", i, p[i]));
    extended_ = {paramB, p[2], p[3]};
    Answer a;
    a.outBytes = kListLength;
    a.note = format("b %d, %d-bit samples, flag %u", paramB, sampleBitsOfCode(p[2]), p[3]);
    return a;
}

Device::Answer Device::scanOptionsCommand(const Exchange& x) {
    if (!config_.identity.scanOptionsAnnounced())
        return refuse(sense::kInvalidOpcode, "scan options not announced (inquiry byte 63)");
    std::string note;
    if (!reservedBytesClear(x, {1, 2, 3, 5}, note)) return refuse(sense::kInvalidCommandField, note);
    if ((x.command[4] & 0xF0) != 0xF0)
        return refuse(sense::kInvalidCommandField, format("options 0x%02x", x.command[4]));
    scanOptions_ = x.command[4];
    Answer a;
    a.note = format("options 0x%02x", scanOptions_);
    return a;
}

Device::Answer Device::setWindow(const Exchange& x) {
    std::string note;
    if (!reservedBytesClear(x, {1, 2, 3, 5}, note)) return refuse(sense::kInvalidCommandField, note);
    const std::uint32_t length = x.command[4];
    std::uint8_t side = 0;
    if (length != 9) {
        while (side < 15 && 11u + (side + 1u) * (side + 1u) <= length) ++side;
        if (side == 0 || 11u + side * side != length)
            return refuse(sense::kLengthMismatch, format("list length %u fits no window", length));
    }
    if (x.dataOut == nullptr || x.outLength < length)
        return refuse(sense::kLengthMismatch,
                      format("data out %u bytes, the list has %u", x.outLength, length));
    const std::uint8_t* p = x.dataOut;
    Window w;
    w.mode = p[0];
    w.left = le16(p + 1), w.top = le16(p + 3), w.width = le16(p + 5), w.height = le16(p + 7);
    if (w.mode != 0x08 && w.mode != 0x09)
        return refuse(sense::kInvalidParameter, format("mode byte 0x%02x", w.mode));
    if (side != 0) {
        if (p[9] != 0x40 || p[10] != side * 16 + side)
            return refuse(sense::kInvalidParameter, format("pattern bytes 0x%02x 0x%02x", p[9], p[10]));
        w.patternSide = side;
        w.pattern.assign(p + 11, p + 11 + side * side);
    }
    const Optics& o = config_.optics;
    if (w.left >= o.bedColumns || w.top >= o.bedLines)
        return refuse(sense::kCannotDo, format("window starts at %u,%u, off the bed of %u x %u", w.left,
                                               w.top, o.bedColumns, o.bedLines));
    Answer a;
    a.outBytes = length;
    a.note = format("mode 0x%02x, left %u, top %u, %u x %u pixels%s", w.mode, w.left, w.top, w.width + 1u,
                    w.height + 1u, side ? format(", %u x %u pattern", side, side).c_str() : "");
    window_ = std::move(w);
    return a;
}

Device::Answer Device::sendToneTable(const Exchange& x) {
    std::string note;
    if (!reservedBytesClear(x, {1, 3, 4, 5, 6}, note)) return refuse(sense::kInvalidCommandField, note);
    if (x.command[2] != 0x27)
        return refuse(sense::kInvalidCommandField, format("type byte 0x%02x", x.command[2]));
    const std::uint8_t select = x.command[9];
    if ((select & 0x3E) != 0)
        return refuse(sense::kInvalidCommandField, format("channel select 0x%02x", select));
    const bool wide = (select & 0x01) != 0;
    const std::uint32_t length = be16(x.command + 7), entrySize = wide ? 2 : 1, entries = length / entrySize;
    if (length % entrySize != 0 || (entries != 256 && entries != 1024 && entries != 4096))
        return refuse(sense::kInvalidCommandField, format("%u bytes of %u-byte entries", length, entrySize));
    if (x.dataOut == nullptr || x.outLength < length)
        return refuse(sense::kLengthMismatch,
                      format("data out %u bytes, the table has %u", x.outLength, length));
    ToneTable& t = tones_[select >> 6];
    t.wide = wide;
    t.entries.resize(entries);
    for (std::uint32_t i = 0; i < entries; ++i) t.entries[i] = wide ? le16(x.dataOut + 2 * i) : x.dataOut[i];
    Answer a;
    a.outBytes = length;
    a.note = format("channel select %u, %u entries of %u byte%s", select >> 6, entries, entrySize,
                    wide ? "s" : "");
    return a;
}

Device::Answer Device::scan(const Exchange& x) {
    std::string note;
    if (!reservedBytesClear(x, {1, 2, 3, 5}, note)) return refuse(sense::kInvalidCommandField, note);
    const std::uint8_t start = x.command[4];
    Answer a;
    if (start == 0x40) {
        a.note = phase_ == ScanPhase::scanning
                     ? format("stop after %u of %u lines", nextLine_, passes_.back().lines)
                     : std::string("stop");
        phase_ = ScanPhase::idle;
        renderer_.reset();
        return a;
    }
    if ((start & 0x01) == 0 || (start & 0x02) != 0 || ((start & 0x80) != 0 && (start & 0x40) == 0))
        return refuse(sense::kInvalidCommandField, format("start byte 0x%02x", start));
    if (!mode_) return refuse(sense::kOutOfSequence, "no mode page yet");
    if (!window_) return refuse(sense::kOutOfSequence, "no window yet");
    const ModePage& m = *mode_;
    const Window& w = *window_;

    // Width and height name the last column and line; an area running past the bed's edge or
    // the page's height limit is cut there.
    const Optics& o = config_.optics;
    const std::uint32_t lastLine = std::min<std::uint32_t>(o.bedLines, m.heightLimit);
    if (w.top >= lastLine)
        return refuse(sense::kCannotDo,
                      format("window starts at line %u, the mode page allows %u", w.top, lastLine));
    PassParameters pass;
    pass.baseResolution = o.baseResolution;
    pass.left = w.left, pass.top = w.top;
    pass.columns = static_cast<std::uint16_t>(std::min<std::uint32_t>(w.width + 1u, o.bedColumns - w.left));
    pass.rows = static_cast<std::uint16_t>(std::min<std::uint32_t>(w.height + 1u, lastLine - w.top));
    const bool cut = pass.columns != w.width + 1u || pass.rows != w.height + 1u;
    const int select = (start >> 3) & 0x03;
    static constexpr Channel kChannels[4] = {Channel::luminance, Channel::red, Channel::green, Channel::blue};
    pass.channel = kChannels[select];
    const bool grey = (start & 0x40) != 0, interpolation = (start & 0x80) != 0;
    pass.sampleBits = static_cast<std::uint8_t>(
        config_.identity.extendedSettingsAnnounced() ? sampleBitsOfCode(extended_.sampleCode) : 8);
    pass.output = grey ? Output::grey : (w.mode == 0x09 ? Output::halftone : Output::threshold);
    if (pass.output == Output::halftone) {
        if (m.code == 0x9B) {
            if (w.patternSide == 0)
                return refuse(sense::kCannotDo, "custom pattern announced but the window has none");
            pass.patternSide = w.patternSide;
            pass.pattern = w.pattern;
        } else {
            if (m.halftone >= kBuiltInPatternCount)
                return refuse(sense::kCannotDo, format("no built-in pattern %u", m.halftone));
            const HalftonePattern hp = builtInPattern(m.halftone);
            pass.patternSide = hp.side;
            pass.pattern.assign(hp.entries, hp.entries + hp.side * hp.side);
        }
    }
    pass.levels = m.levels;
    pass.tone = tones_[select];
    setGeometry(pass, static_cast<std::uint16_t>(m.percent * pass.baseResolution / 100), interpolation);

    passes_.push_back(pass);
    renderer_ = std::make_unique<PassRenderer>(*document_, passes_.back());
    readyAtUs_ = clock_.nowUs() + static_cast<std::uint64_t>(config_.dataReadyMs) * 1000;
    nextLine_ = 0;
    phase_ = ScanPhase::scanning;
    const char* outputName = pass.output == Output::grey       ? "grey"
                             : pass.output == Output::halftone ? "halftone"
                                                               : "threshold";
    a.note = format("start: %s, %s %d-bit, %u x %u dpi, %u x %u, line %u bytes", channelName(pass.channel),
                    outputName, pass.bilevel() ? 1 : pass.sampleBits, pass.resolutionX, pass.resolutionY,
                    pass.width, pass.lines, pass.lineBytes());
    if (cut) a.note += format("; area cut to %u x %u at the edge", pass.columns, pass.rows);
    return a;
}

Device::Answer Device::dataStatus(const Exchange& x, const Delivery& delivery, const FaultRule* fault) {
    std::string note;
    if (!reservedBytesClear(x, {1, 2, 3, 5}, note)) return refuse(sense::kInvalidCommandField, note);
    if (phase_ == ScanPhase::idle) return refuse(sense::kOutOfSequence, "no scan started");
    const PassParameters& pass = passes_.back();
    const bool ready = dataReady() && !(fault != nullptr && fault->action == FaultAction::notReady);
    const std::uint16_t w = pass.reportedWidth(), h = pass.lines;
    const std::uint8_t data[6] = {static_cast<std::uint8_t>(ready ? 0 : 1), static_cast<std::uint8_t>(w),
                                  static_cast<std::uint8_t>(w >> 8),        static_cast<std::uint8_t>(h),
                                  static_cast<std::uint8_t>(h >> 8),        0};
    Answer a;
    deliver(a, x, delivery, data, sizeof data, x.command[4]);
    a.note = format("%s, W %u, H %u", ready ? "ready" : "not ready", w, h);
    return a;
}

Device::Answer Device::read(const Exchange& x, const Delivery& delivery) {
    std::string note;
    if (!reservedBytesClear(x, {1, 2, 5}, note)) return refuse(sense::kInvalidCommandField, note);
    const std::uint32_t count = be16(x.command + 3);
    if (phase_ == ScanPhase::idle) return refuse(sense::kOutOfSequence, "no scan started");
    if (!dataReady()) return refuse(sense::kDataNotReady, "data not ready");
    const PassParameters& pass = passes_.back();
    if (nextLine_ + count > pass.lines)
        return refuse(sense::kReadPastEnd,
                      format("%u lines asked, %u of %u left", count, pass.lines - nextLine_, pass.lines));
    const std::uint32_t bytes = count * pass.lineBytes();
    if (bytes != 0 && (x.dataIn == nullptr || x.inLength < bytes))
        return refuse(sense::kLengthMismatch,
                      format("%u lines need %u bytes, data in holds %u", count, bytes, x.inLength));

    // The head moves on at its own pace from the moment the data were ready.
    const std::uint64_t now = clock_.nowUs();
    const std::uint64_t doneUs =
        std::max(now, readyAtUs_ + static_cast<std::uint64_t>(nextLine_ + count) * config_.lineUs);
    if (x.timeoutSeconds != 0 && doneUs - now > x.timeoutSeconds * 1000000ull) {
        clock_.waitUntilUs(now + x.timeoutSeconds * 1000000ull);
        Answer late;
        late.result = kResultTransportFailure;
        late.note = format("timed out after %u s", x.timeoutSeconds);
        return late;
    }
    clock_.waitUntilUs(doneUs);

    Answer a;
    const std::uint32_t moved = delivery.halve ? bytes / 2 : std::min(bytes, delivery.limit);
    if (moved == bytes) {
        renderer_->render(nextLine_, count, x.dataIn);
    } else {
        scratch_.resize(bytes);
        renderer_->render(nextLine_, count, scratch_.data());
        std::memcpy(x.dataIn, scratch_.data(), moved);
    }
    a.inBytes = moved;
    a.fullBytes = bytes;
    a.note = format("%u lines from line %u of %u", count, nextLine_, pass.lines);
    nextLine_ += count;
    if (nextLine_ == pass.lines) phase_ = ScanPhase::complete;
    return a;
}

void Device::writeTrace(const Exchange& x, const Answer& a, const FaultRule* fault, std::uint64_t startUs) {
    std::string line =
        format("%10.3f  #%-5lu ", (startUs - powerOnUs_) / 1e6, static_cast<unsigned long>(commands_));
    const std::uint8_t opcode = x.commandLength != 0 && x.command != nullptr ? x.command[0] : 0xFF;
    const char* name = commandName(opcode);
    line += format("%-18s ", name ? name : "?");
    line += hexBytes(x.command, x.commandLength);
    if (!a.note.empty()) line += "  " + a.note;
    if (a.outBytes != 0)
        line += "  | out " + std::to_string(a.outBytes) + ": " + hexBytes(x.dataOut, a.outBytes, 16);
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
            line += format("  -> check %02x %02x %02x", a.sense.classByte, a.sense.detail1, a.sense.detail2);
            if (text != nullptr) line += std::string(" (") + text + ")";
            break;
        }
        case kResultBusy:
            line += "  -> busy";
            break;
        case kResultTransportFailure:
            line += "  -> transport failure";
            break;
        default:
            line += "  -> result " + std::to_string(a.result);
    }
    const std::uint64_t took = clock_.nowUs() - startUs;
    if (took >= 1000) line += format(" (%.3f s)", took / 1e6);
    if (fault != nullptr) line += "  [fault " + fault->text + "]";
    trace_->write(line);
}

}  // namespace talvex
