// A colour profile the user gives (-i) to be embedded in the image file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillon::tool {

struct IccProfile {
    std::vector<std::uint8_t> bytes;
    unsigned channels = 0;  // 1 for a GRAY profile, 3 for RGB
};

// Reads an ICC profile: its header's size must be the file's, its signature "acsp", its colour
// space GRAY or RGB (what a scan holds), and it must fit JPEG's 255 markers. False with a
// message naming the file otherwise.
bool readIccProfile(const std::string& path, IccProfile& profile, std::string& error);

}  // namespace quillon::tool
