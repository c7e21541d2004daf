// What the identified scanner offers, gathered from the blocks of vInitializeScanner,
// vScannerCapability and vDefaultAttribute, and its readable form for -A.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quillon.h"

namespace quillon::tool {

struct ScannerCaps {
    std::uint16_t modelId = 0;    // the driver's model number (21 for codes 0x50 and 0x64, 9 for 0x57)
    std::uint16_t modelCode = 0;  // the scanner's own (inquiry byte 62), as the tool set it up; 0: unknown
    std::uint16_t optionFlags = 0;
    std::uint16_t productRevision = 0;
    std::vector<std::int32_t> listA, listB, listC;
    std::vector<std::uint16_t> resolutions;
    std::vector<std::uint8_t> halftoneList;  // pairs {pattern number, size code}; empty: none
    std::uint16_t nativeHorizontalResolution = 0;
    std::uint16_t modeBits = 0, optionBits = 0, featureBits = 0, halftoneBits = 0;
    std::uint16_t halftoneValue = 0, toneBits = 0, toneTableInfo = 0;
    std::uint16_t maxWidth = 0, maxHeight = 0;              // thousandths of an inch
    std::uint16_t alternateWidth = 0, alternateHeight = 0;  // thousandths of an inch
    QuillonScanAttributeBlock defaults{};                   // as vDefaultAttribute left it
    std::vector<unsigned> wideDepths;                       // 10 and 12 where the scanner has them

    std::uint16_t baseResolution() const { return defaults.resolution; }
    bool colour() const;
    bool builtInHalftones() const { return !halftoneList.empty(); }
    bool offersResolution(unsigned dpi) const;
    // Depths the tool accepts: 1, 8, then 10, 12 and 16 when the scanner makes wide samples.
    std::vector<unsigned> depths() const;
    // The scanner's own width behind --depth 16: the widest it has (0: none).
    unsigned widestDepth() const;
};

// Fills the capability fields from the export's blocks. `normal` is the report without the
// alternate area, `alternate` the one asked with QUILLON_CAPABILITY_ALTERNATE_AREA.
void fillCaps(ScannerCaps& caps, const QuillonDeviceInfoBlock& info, const QuillonCapabilityBlock& normal,
              const QuillonCapabilityBlock& alternate, const QuillonScanAttributeBlock& defaults);

const char* modelClass(std::uint16_t modelId);
std::string revisionText(std::uint16_t revision);  // 0x0100 -> "1.00"
// A sorted list in runs: "3-96 (step 3), 100, 102-198 (step 3)".
std::string describeRuns(const std::vector<std::int64_t>& values);
std::string describeResolutions(const ScannerCaps& caps);
std::string identificationLine(const ScannerCaps& caps);
std::string capabilityReport(const ScannerCaps& caps);

}  // namespace quillon::tool
