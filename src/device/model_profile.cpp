#include "device/model_profile.h"

namespace quillon {

namespace {

// The inquiry model codes of each class, and the model numbers the host is given for them.
constexpr std::uint8_t kModelCode300 = 0x50;
constexpr std::uint8_t kModelCode300Later = 0x64;
constexpr std::uint8_t kModelCode600 = 0x57;
constexpr std::uint16_t kModelId300 = 21;
constexpr std::uint16_t kModelId600 = 9;

}  // namespace

// 8.5 x 13.5 inches at 300 dpi; alternate area 8 x 10 inches.
const ModelProfile profile300 = {
    .resolutionCount = 250,
    .baseResolution = 300,
    .maxResolution = 600,
    .maxOutputResolution = 2400,
    .bedMaxX = 2549,
    .bedMaxY = 4049,
    .alternateWidth = 2400,
    .alternateHeight = 3000,
    .featureValue = 128,
    .horizontalLimitedToBase = 1,
    .extraCapabilityFlags = 0,
};
// 8.5 x 13 inches at 600 dpi; alternate area 8 x 10 inches.
const ModelProfile profile600 = {
    .resolutionCount = 250,
    .baseResolution = 600,
    .maxResolution = 1200,
    .maxOutputResolution = 2400,
    .bedMaxX = 5099,
    .bedMaxY = 7799,
    .alternateWidth = 4800,
    .alternateHeight = 6000,
    .featureValue = 128,
    .horizontalLimitedToBase = 1,
    .extraCapabilityFlags = 0,
};

const ModelProfile* profileForModelCode(std::uint8_t modelCode, std::uint16_t* modelId) {
    switch (modelCode) {
        case kModelCode300:
        case kModelCode300Later:
            *modelId = kModelId300;
            return &profile300;
        case kModelCode600:
            *modelId = kModelId600;
            return &profile600;
        default:
            return nullptr;
    }
}

}  // namespace quillon
