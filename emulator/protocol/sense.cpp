/*
 * Finds the trace text for a sense by searching a fixed table of the named answers.
 */
#include "sense.h"

namespace talvex {

const char* describeSense(const Sense& s) {
    struct Named {
        Sense sense;
        const char* text;
    };
    static constexpr Named kNames[] = {
        {sense::kNone, "no sense"},
        {sense::kWarmingUp, "not ready: warming up"},
        {sense::kDataNotReady, "not ready: scan data not ready"},
        {sense::kInvalidOpcode, "command not supported"},
        {sense::kInvalidCommandField, "invalid field in the command bytes"},
        {sense::kLengthMismatch, "parameter or data length does not match"},
        {sense::kInvalidParameter, "invalid field in the parameter list"},
        {sense::kOutOfSequence, "command out of sequence"},
        {sense::kReadPastEnd, "read past the end of the scan data"},
        {sense::kCannotDo, "combination the device cannot do"},
    };
    // All three bytes must match, so an injected 0x82 0x02 0x01 finds nothing and gives null,
    // which callers must handle. Found texts are literals and need no freeing.
    for (const Named& n : kNames)
        if (n.sense == s) return n.text;
    return nullptr;
}

}  // namespace talvex
