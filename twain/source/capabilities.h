// The source's capabilities: one row each, with its item type, the container MSG_GET gives,
// how its values map onto the scanner's offer and the negotiated settings, and its set and
// reset.
#ifndef QUILLON_TWAIN_CAPABILITIES_H
#define QUILLON_TWAIN_CAPABILITIES_H

#include <cstdint>

#include "offer/scanner_offer.h"
#include "settings.h"
#include "tw_protocol.h"

namespace quillon::twain {

// DG_CONTROL / DAT_CAPABILITY with any message; the dispatcher has already checked the state
// (sets and resets only in state 4).
Outcome negotiate(uint16_t msg, tw::Capability& capability, Settings& settings,
                  const host::ScannerOffer& offer);

}  // namespace quillon::twain

#endif
