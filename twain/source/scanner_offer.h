// What the scanner offers, read once at open through the host layer's offer, in the terms the
// source's capabilities use. The source's capabilities never go beyond it.
#ifndef QUILLON_TWAIN_SCANNER_OFFER_H
#define QUILLON_TWAIN_SCANNER_OFFER_H

#include <cstdint>
#include <vector>

#include "offer/scanner_offer.h"
#include "quillon.h"

namespace quillon::twain {

// An arithmetic run of per-channel values as the report lists them.
using ValueList = host::ValueRun;

struct ScannerOffer {
    bool colour = false;                 // three-pass colour
    std::vector<uint16_t> resolutions;   // dpi, rising
    std::vector<uint8_t> halftones;      // built-in pattern numbers
    std::vector<uint8_t> halftoneSides;  // their sides
    uint16_t maxWidth = 0;               // thousandths of an inch
    uint16_t maxHeight = 0;
    uint16_t baseResolution = 0;  // the default scan's resolution
    ValueList contrast;           // list A
    ValueList brightness;         // list B
    QuillonScanAttributeBlock defaults{};
    host::ScannerOffer shared;  // the whole offer, for the plan's geometry
};

// Identifies the scanner and reads its offer; returns the driver's failing status, or 1.
int32_t readScannerOffer(ScannerOffer& offer);

}  // namespace quillon::twain

#endif
