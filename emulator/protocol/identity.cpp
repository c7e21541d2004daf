#include "identity.h"

#include <algorithm>

namespace talvex {

int classOfModel(std::uint8_t modelCode) {
    switch (modelCode) {
        case 0x50:
        case 0x64:
            return 300;
        case 0x57:
            return 600;
        default:
            return 0;
    }
}

Optics opticsOfClass(int deviceClass) {
    if (deviceClass == 600) return {600, 5100, 7800};  // 8.5 by 13 inches
    return {300, 2550, 4050};                          // 8.5 by 13.5 inches
}

Identity defaultIdentity(std::uint8_t modelCode, int deviceClass) {
    Identity id;
    id.modelCode = modelCode;
    id.vendor = "EMULATED";
    // Both classes offer colour (57 bit 0x08), bi-level and halftone output (0x01, 0x02),
    // the built-in patterns with a custom one (58), the scan options (63 bit 0x02), tone
    // tables (65, 66) and the extended settings (71), so that every scan the driver can
    // program runs out of the box.
    id.byte58 = 0x8C;
    id.byte63 = 0x02;
    id.byte65 = 1;
    id.byte71 = 1;
    if (deviceClass == 600) {
        id.product = "FLATBED 600";
        id.revision = "1.05";
        id.byte57 = 0x2B;
        id.byte66 = 3;
        id.byte67 = 1;
    } else {
        id.product = "FLATBED 300";
        id.revision = "1.00";
        id.byte57 = 0x0B;
        id.byte66 = 1;
        id.byte67 = 0;
    }
    return id;
}

namespace {
void putText(std::uint8_t* field, std::size_t width, const std::string& text) {
    std::fill(field, field + width, ' ');
    std::copy_n(text.begin(), std::min(width, text.size()), field);
}
}  // namespace

std::array<std::uint8_t, kInquiryLength> inquiryData(const Identity& id) {
    std::array<std::uint8_t, kInquiryLength> data{};
    data[0] = id.deviceType;
    data[2] = 0x02;  // SCSI-2
    data[3] = 0x02;  // response data format
    data[4] = kInquiryLength - 5;
    putText(&data[8], 8, id.vendor);
    putText(&data[16], 16, id.product);
    putText(&data[32], 4, id.revision);
    data[57] = id.byte57;
    data[58] = id.byte58;
    data[62] = id.modelCode;
    data[63] = id.byte63;
    data[65] = id.byte65;
    data[66] = id.byte66;
    data[67] = id.byte67;
    data[71] = id.byte71;
    return data;
}

}  // namespace talvex
