#include "device/model_profile.h"

namespace quillon {

// 8.5 x 13.5 inches at 300 dpi; alternate area 8 x 10 inches.
const ModelProfile profile300 = {250, 300, 600, 2400, 2549, 4049, 2400, 3000, 128, 1, 0};
// 8.5 x 13 inches at 600 dpi; alternate area 8 x 10 inches.
const ModelProfile profile600 = {250, 600, 1200, 2400, 5099, 7799, 4800, 6000, 128, 1, 0};

const ModelProfile* profileForModelCode(std::uint8_t modelCode, std::uint16_t* modelId) {
    switch (modelCode) {
        case 0x50:
        case 0x64:
            *modelId = 21;
            return &profile300;
        case 0x57:
            *modelId = 9;
            return &profile600;
        default:
            return nullptr;
    }
}

}  // namespace quillon
