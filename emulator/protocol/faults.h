// Faults injected from the settings: which command, at which occurrences, and what the
// device does instead of (or on top of) its normal answer.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "sense.h"

namespace talvex {

enum class FaultAction {
    busy,       // answer busy `count` times, then carry the command out
    check,      // check condition with `sense`
    transport,  // transport failure (2)
    result,     // return `result` as it is
    shortData,  // move only part of the data in (`shortBytes`, or half when 0); an underrun
    notReady,   // DATA STATUS reports no data; TEST UNIT READY answers not ready
    model,      // INQUIRY reports `model` from this occurrence on
};

struct FaultRule {
    int opcode = -1;          // -1: any command
    std::uint32_t first = 1;  // occurrences of that command, counted from 1
    std::uint32_t last = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t every = 0;  // when not 0: only every n-th occurrence
    FaultAction action = FaultAction::busy;
    std::uint32_t count = 1;
    Sense sense;
    std::uint32_t result = 0;
    std::uint32_t shortBytes = 0;
    bool hideUnderrun = false;  // short-hidden: the transport reports success all the same
    std::uint8_t model = 0;
    std::string text;  // as written, for the trace
};

// `[every N] COMMAND[@K | @K-L | @K+]:ACTION`; see docs/emulator.md.
bool parseFault(std::string_view text, FaultRule& rule, std::string& error);

class FaultInjector {
public:
    explicit FaultInjector(std::vector<FaultRule> rules = {});

    // Called for every command the device receives. Returns the rule that applies to it, or
    // null. The repeats of a command answered busy by a rule, up to the one carried out, do
    // not count as occurrences.
    const FaultRule* onCommand(std::uint8_t opcode);

    const std::vector<FaultRule>& rules() const { return rules_; }

private:
    std::vector<FaultRule> rules_;
    std::vector<std::uint32_t> pendingBusy_;
    std::uint32_t occurrences_[256] = {};
    std::uint32_t allOccurrences_ = 0;
};

}  // namespace talvex
