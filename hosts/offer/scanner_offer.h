// What the identified scanner offers, read once from vInitializeScanner, vScannerCapability
// (both areas) and vDefaultAttribute into named values. Every host decides from these what it
// shows and accepts; none reads the report's bits for itself.
#pragma once

#include <cstdint>
#include <vector>

#include "quillon.h"

namespace quillon::host {

// A built-in halftone pattern: its number (halftoneIndex) and the side of its square.
struct HalftonePattern {
    std::uint8_t number = 0;
    std::uint8_t side = 0;
};

// An arithmetic run first, first + step, ..., last: a value list as a range.
struct ValueRun {
    std::int32_t first = 0;
    std::int32_t step = 0;  // 0: no run
    std::int32_t last = 0;
    bool present() const { return step > 0 && last >= first; }
};
// The list as a run; not present when it has fewer than two values or is no arithmetic run.
ValueRun valueRun(const std::vector<std::int32_t>& values);

struct ScannerOffer {
    std::uint16_t modelId = 0;    // the driver's model number (QUILLON_MODEL_300, QUILLON_MODEL_600)
    std::uint16_t modelCode = 0;  // the scanner's own (inquiry byte 62), where the device says it; 0: unknown
    std::uint16_t optionFlags = 0;
    std::uint16_t productRevision = 0;
    // The three per-channel value lists: list A is channelParamA (contrast to a host), list B
    // channelParamB (brightness), list C channelParamC (exposure).
    std::vector<std::int32_t> contrast, brightness, exposure;
    std::vector<std::uint16_t> resolutions;  // dpi, rising, each once
    std::vector<HalftonePattern> halftones;  // built-in patterns; empty: none
    std::uint16_t nativeHorizontalResolution = 0;
    std::uint16_t modeBits = 0, optionBits = 0, featureBits = 0, halftoneBits = 0;
    std::uint16_t halftoneValue = 0, toneBits = 0, toneTableInfo = 0;
    std::uint16_t maxWidth = 0, maxHeight = 0;              // thousandths of an inch
    std::uint16_t alternateWidth = 0, alternateHeight = 0;  // thousandths of an inch
    QuillonScanAttributeBlock defaults{};                   // as vDefaultAttribute left it
    std::vector<unsigned> wideDepths;                       // 10 and 12 where the scanner has them

    std::uint16_t baseResolution() const { return defaults.resolution; }
    // The three colour channels, so a three-pass colour scan.
    bool colour() const;
    bool builtInHalftones() const { return !halftones.empty(); }
    bool offersHalftone(unsigned number) const;
    bool offersResolution(unsigned dpi) const;
    bool takesToneTable() const { return (toneBits & QUILLON_CAP_TONE_TABLE) != 0; }
    // Depths a host may offer: 1, 8, then 10, 12 and 16 when the scanner makes wide samples.
    std::vector<unsigned> depths() const;
    // The scanner's own width behind a 16-bit file: the widest it has (0: none).
    unsigned widestDepth() const;
};

// Fills the offer from the exports' blocks and the lists they filled. `normal` is the report
// without the alternate area, `alternate` the one asked with QUILLON_CAPABILITY_ALTERNATE_AREA;
// `halftoneList` holds the {number, size code} pairs the report wrote.
void fillOffer(ScannerOffer& offer, const QuillonDeviceInfoBlock& info, const QuillonCapabilityBlock& normal,
               const QuillonCapabilityBlock& alternate, const QuillonScanAttributeBlock& defaults,
               const std::vector<std::uint8_t>& halftoneList);

// Identifies the scanner and reads its offer through the exports. Returns
// QUILLON_STATUS_SUCCESS, or the first failing status. modelCode and wideDepths are the
// device's to add (they come from the transport, not the driver).
std::int32_t readScannerOffer(ScannerOffer& offer);

}  // namespace quillon::host
