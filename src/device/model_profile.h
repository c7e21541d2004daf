// The two built-in model profiles: the scanner's resolutions and bed, per model class.
#pragma once

#include <cstdint>

namespace quillon {

struct ModelProfile {
    std::uint16_t resolutionCount;
    std::uint16_t baseResolution;       // dpi; the unit of the bed limits
    std::uint16_t maxResolution;        // highest the scanner scans itself
    std::uint16_t maxOutputResolution;  // what the blend buffer is sized for
    std::uint16_t bedMaxX;              // last pixel column at baseResolution
    std::uint16_t bedMaxY;              // last line at baseResolution
    std::uint16_t alternateWidth;       // a size, not a last index
    std::uint16_t alternateHeight;
    std::uint16_t featureValue;
    std::uint32_t horizontalLimitedToBase;
    std::uint32_t extraCapabilityFlags;
};

extern const ModelProfile profile300;
extern const ModelProfile profile600;

// Thousandths of an inch of a size in pixels at the base resolution; low 16 bits kept.
inline std::uint16_t toThousandths(std::uint16_t pixels, std::uint16_t baseResolution) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(pixels) * 1000u / baseResolution);
}

// The profile a model code selects, with the model number the host is given; null if none.
const ModelProfile* profileForModelCode(std::uint8_t modelCode, std::uint16_t* modelId);

}  // namespace quillon
