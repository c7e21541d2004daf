// TALVEX32: the transport entry points and the configuration exports around one emulated
// device. Hosts call one export at a time, as the driver does, so the state needs no lock.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "clock_hook.h"
#include "host_fp_state.h"
#include "include/talvex_emulator.h"
#include "protocol/device.h"
#include "protocol/document_loader.h"
#include "settings/settings.h"

namespace {

// The driver's command slot and data-phase descriptor, 32-bit layout.
struct CommandSlot {
    std::uint16_t timeoutSeconds;
    std::uint16_t commandLength;
    std::uint8_t* commandBytes;
};
struct DataPhase {
    std::uint32_t length;
    std::uint8_t* buffer;
};
// With 4-byte pointers the sums are 2+2+4 and 4+4; a 64-bit build stops here instead of misreading
// the driver's structures.
static_assert(sizeof(CommandSlot) == 8 && sizeof(DataPhase) == 8, "the transport's 32-bit layouts");

struct State {
    talvex::Settings settings;
    talvex::Configuration configuration;
    std::shared_ptr<const talvex::Document> document;
    std::string documentKey;
    std::shared_ptr<talvex::TraceSink> trace;
    std::string tracePath;
    bool configured = false;  // by a successful call or the environment
    bool pending = false;     // a configuration waits for the next attach
    bool unusable = false;    // TALVEX_SETTINGS was refused
    std::string lastError;
    std::string traceError;  // what talvexTraceError last returned
    std::unique_ptr<talvex::SimulatedClock> simulatedClock;
    std::unique_ptr<talvex::RealClock> realClock;
    std::unique_ptr<talvex::Device> device;
};

State& state() {
    static State s;
    return s;
}

// The resolution is part of the key, so a change from 300 to 600 dpi reloads the same document.
std::string documentKey(const talvex::Configuration& c) {
    return c.document + "@" + std::to_string(c.documentDpi);
}

// Nothing may unwind into a host: a failure inside the emulator becomes its refusal or a
// transport failure, with the reason kept for talvexLastError.
void noteFailure(const char* what) noexcept {
    // Building the message can itself run out of memory; clearing the string cannot throw, which
    // keeps the noexcept promise.
    try {
        state().lastError = std::string("emulator failure: ") + what;
    } catch (...) {
        state().lastError.clear();
    }
}

// Works on copies and commits only after every step has succeeded, so a refused call changes
// nothing but lastError. New text is applied on top of the settings already in force.
int configure(const char* text) {
    State& s = state();
    talvex::Settings next = s.settings;
    std::string error;
    if (!next.apply(text != nullptr ? text : "", error)) {
        s.lastError = error;
        return 1;
    }
    talvex::Configuration c = next.resolve();
    std::shared_ptr<const talvex::Document> document = s.document;
    if (!document || documentKey(c) != s.documentKey) {
        document = talvex::loadDocument(c, error);
        if (!document) {
            s.lastError = error;
            return 1;
        }
    }
    // An unchanged trace path keeps its file going rather than starting it again.
    std::shared_ptr<talvex::TraceSink> trace = c.trace == s.tracePath ? s.trace : nullptr;
    // Opening the trace is the last step that can refuse, so a bad document leaves no new trace
    // file behind. An empty path ends with no trace.
    if (!c.trace.empty() && !trace) {
        trace = talvex::openTraceFile(c.trace, error);
        if (!trace) {
            s.lastError = error;
            return 1;
        }
    }
    // From here on c is moved from, so the key and trace path are taken from s.configuration.
    s.settings = std::move(next);
    s.configuration = std::move(c);
    s.documentKey = documentKey(s.configuration);
    s.document = std::move(document);
    s.tracePath = s.configuration.trace;
    s.trace = std::move(trace);
    s.configured = true;
    s.unusable = false;
    // A running device keeps its old configuration until the next transportAttach rebuilds it.
    s.pending = true;
    s.lastError.clear();
    return 0;
}

void powerOn() {
    State& s = state();
    talvex::Clock* clock = nullptr;
    // Both clocks are kept once made, so returning to simulated time resumes where it stopped, and
    // a later clockStartMs has no effect.
    if (s.configuration.time == talvex::TimeMode::simulated) {
        // The simulated tick count starts once; later devices power on at its current time.
        if (!s.simulatedClock)
            s.simulatedClock = std::make_unique<talvex::SimulatedClock>(
                static_cast<std::uint64_t>(s.configuration.clockStartMs) * 1000);
        clock = s.simulatedClock.get();
    } else {
        if (!s.realClock) s.realClock = std::make_unique<talvex::RealClock>();
        clock = s.realClock.get();
    }
    // The old device goes before the new one is built. If the constructor throws, there is no
    // device and pending stays set, so the next attach tries again.
    s.device.reset();
    s.device = std::make_unique<talvex::Device>(s.configuration, *clock, s.document, s.trace);
    s.pending = false;
}

}  // namespace

extern "C" {

int TALVEX_CALL talvexConfigure(const char* settings) {
    const talvex::front::DefaultFloatingPoint fp;
    try {
        return configure(settings);
    } catch (const std::exception& e) {
        noteFailure(e.what());
    } catch (...) {
        noteFailure("unknown");
    }
    return 1;
}

// The pointer refers to the live string, so a host must copy the text before a later call changes
// it.
const char* TALVEX_CALL talvexLastError(void) { return state().lastError.c_str(); }

const char* TALVEX_CALL talvexTraceError(void) {
    State& s = state();
    try {
        s.traceError = s.trace ? s.trace->failure() : std::string();
    } catch (...) {
        s.traceError.clear();
    }
    return s.traceError.c_str();
}

const char* TALVEX_CALL talvexSettingsHelp(void) { return talvex::Settings::help(); }

// Resolves the stored settings on the spot, so the answer needs no device and can be ahead of the
// running one. A failure also reads as 0.
int TALVEX_CALL talvexTakesWideSamples(void) {
    try {
        return state().settings.resolve().identity.extendedSettingsAnnounced() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int TALVEX_CALL talvexModelCode(void) {
    try {
        return state().settings.resolve().identity.modelCode;
    } catch (...) {
        return 0;
    }
}

// With a function-level try, the locals are destroyed before a handler runs: the host's
// floating-point state is already back, and the handlers must call state() afresh.
std::uint32_t TALVEX_CALL transportAttach(void* words) try {
    const talvex::front::DefaultFloatingPoint fp;
    State& s = state();
    // The environment counts only while no configuration has succeeded. A refusal is remembered,
    // so later attaches fail at once until talvexConfigure succeeds.
    if (!s.configured && !s.unusable) {
        const char* environment = std::getenv("TALVEX_SETTINGS");
        if (talvexConfigure(environment) != 0) {
            std::fprintf(stderr, "TALVEX32: TALVEX_SETTINGS refused: %s\n", s.lastError.c_str());
            s.unusable = true;
        }
    }
    if (s.unusable) return 1;
    if (!s.device || s.pending) powerOn();
    // Done on every attach, since the time mode or the calling module may have changed. The return
    // address must be taken in this exported function; inside a helper it would point into the
    // emulator.
    talvex::front::bindDriverClock(
        s.configuration.time == talvex::TimeMode::simulated ? s.simulatedClock.get() : nullptr,
        __builtin_return_address(0));
    // Null words still power the device on and bind the clock, but skip its attach step.
    if (words != nullptr) s.device->attach(static_cast<const std::uint16_t*>(words));
    return 0;
} catch (const std::exception& e) {
    noteFailure(e.what());
    state().device.reset();  // whatever state it was left in: commands now fail in the transport
    return 1;
} catch (...) {
    noteFailure("unknown");
    state().device.reset();
    return 1;
}

std::uint32_t TALVEX_CALL transportExecute(void* slot, void* dataIn, void* dataOut) try {
    const talvex::front::DefaultFloatingPoint fp;
    State& s = state();
    // A pending configuration is not looked at here; commands go to the existing device until the
    // next attach.
    if (!s.device || slot == nullptr) return talvex::kResultTransportFailure;
    const auto* command = static_cast<const CommandSlot*>(slot);
    const auto* in = static_cast<const DataPhase*>(dataIn);
    const auto* out = static_cast<const DataPhase*>(dataOut);
    talvex::Exchange x;
    x.command = command->commandBytes;
    // A null pointer forces the length to 0, whatever the host wrote there, so the device never
    // gets a length without a buffer. Both data phases follow the same rule.
    x.commandLength = command->commandBytes != nullptr ? command->commandLength : 0;
    x.timeoutSeconds = command->timeoutSeconds;
    if (in != nullptr) x.dataIn = in->buffer, x.inLength = in->buffer != nullptr ? in->length : 0;
    if (out != nullptr) x.dataOut = out->buffer, x.outLength = out->buffer != nullptr ? out->length : 0;
    return s.device->execute(x);
} catch (const std::exception& e) {
    // Unlike a failed attach, a failed command keeps the device, so the next command still reaches
    // it.
    noteFailure(e.what());
    return talvex::kResultTransportFailure;
} catch (...) {
    noteFailure("unknown");
    return talvex::kResultTransportFailure;
}

}  // extern "C"
