// The real driver over the emulated scanner, in this process: the offer and the geometry a
// host works out are held to what the driver itself reports and makes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "offer/scanner_offer.h"
#include "quillon.h"
#include "talvex_emulator.h"

namespace quillon::host::test {

// Sets the emulated scanner up (settings add up over the process, so each call names the
// model) and reads its offer through the exports.
inline ::testing::AssertionResult offerOf(const std::string& settings, ScannerOffer& offer) {
    std::string text = "fault=none\n" + settings;
    if (talvexConfigure(text.c_str()) != 0)
        return ::testing::AssertionFailure() << "emulator settings refused: " << talvexLastError();
    offer = ScannerOffer{};
    std::int32_t status = readScannerOffer(offer);
    if (status != QUILLON_STATUS_SUCCESS) return ::testing::AssertionFailure() << "offer: status " << status;
    return ::testing::AssertionSuccess();
}

}  // namespace quillon::host::test
