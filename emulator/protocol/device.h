// The emulated scanner: identity, settings, scan state, image path, timing and faults, behind
// one operation that carries out a command with its data phases. Independent of any transport.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clock.h"
#include "configuration.h"
#include "faults.h"
#include "page/document.h"
#include "page/pass.h"
#include "parameter_lists.h"
#include "sense.h"
#include "trace.h"

namespace talvex {

// Transport results.
inline constexpr std::uint32_t kResultGood = 0;
inline constexpr std::uint32_t kResultCheckCondition = 1;
inline constexpr std::uint32_t kResultTransportFailure = 2;
inline constexpr std::uint32_t kResultBusy = 3;

// One command with its data phases, as a host hands it over.
struct Exchange {
    const std::uint8_t* command = nullptr;
    std::size_t commandLength = 0;
    std::uint16_t timeoutSeconds = 0;  // 0: no limit
    const std::uint8_t* dataOut = nullptr;
    std::uint32_t outLength = 0;
    std::uint8_t* dataIn = nullptr;
    std::uint32_t inLength = 0;
};

enum class ScanPhase {
    idle,      // no scan since power-on, or stopped
    scanning,  // started; lines left to read
    complete,  // every line read
};

class Device {
public:
    Device(Configuration configuration, Clock& clock, std::shared_ptr<const Document> document,
           std::shared_ptr<TraceSink> trace = nullptr);
    ~Device();

    std::uint32_t execute(const Exchange& exchange);
    void attach(const std::uint16_t words[4]);

    const Configuration& configuration() const { return config_; }
    const Document& document() const { return *document_; }
    ScanPhase phase() const { return phase_; }
    // Every pass started since power-on, in order; the last is the current one.
    const std::vector<PassParameters>& passes() const { return passes_; }
    std::uint32_t linesSent() const { return nextLine_; }
    // Bytes the last command moved into its data-in buffer, as an adapter counts them.
    std::uint32_t lastInBytes() const { return lastInBytes_; }

    // What a command did, for the trace; and how much of a response may move.
    struct Answer;
    struct Delivery {
        std::uint32_t limit = 0xFFFFFFFFu;
        bool halve = false;
    };

private:
    bool warmingUp();
    Answer dispatch(const Exchange& x, const FaultRule* fault);
    // The note of the answer being built, or null when nobody traces.
    std::string* noteOf(Answer& a);
    Answer refuse(const Sense& sense, const char* pattern, ...) __attribute__((format(printf, 3, 4)));
    Answer testUnitReady(const Exchange& x, const FaultRule* fault);
    Answer requestSense(const Exchange& x, const Delivery& delivery);
    Answer inquiry(const Exchange& x, const Delivery& delivery);
    Answer modeSelect(const Exchange& x);
    Answer extendedSettingsCommand(const Exchange& x);
    Answer scanOptionsCommand(const Exchange& x);
    Answer setWindow(const Exchange& x);
    Answer sendToneTable(const Exchange& x);
    Answer scan(const Exchange& x);
    Answer dataStatus(const Exchange& x, const Delivery& delivery, const FaultRule* fault);
    Answer read(const Exchange& x, const Delivery& delivery);
    bool dataReady() { return clock_.nowUs() >= readyAtUs_; }
    void writeTrace(const Exchange& x, const Answer& a, const FaultRule* fault, std::uint64_t startUs);

    Configuration config_;
    Clock& clock_;
    std::shared_ptr<const Document> document_;
    std::shared_ptr<TraceSink> trace_;
    FaultInjector faults_;
    std::uint64_t powerOnUs_;
    std::uint64_t commands_ = 0;
    std::uint32_t lastInBytes_ = 0;
    Sense pendingSense_;
    std::optional<std::uint8_t> modelOverride_;

    std::optional<ModePage> mode_;
    std::optional<Window> window_;
    ExtendedSettings extended_;
    std::uint8_t scanOptions_ = 0;
    ToneTable tones_[4];

    ScanPhase phase_ = ScanPhase::idle;
    std::vector<PassParameters> passes_;
    std::unique_ptr<PassRenderer> renderer_;
    std::uint64_t readyAtUs_ = 0;
    std::uint32_t nextLine_ = 0;
    std::vector<std::uint8_t> scratch_;
};

}  // namespace talvex
