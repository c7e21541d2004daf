// libpng as the reference the emulator's PNG reader is held to, on Linux (tests and the PNG
// fuzzer): the header, then the image, with libpng's defaults; nothing after the image data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document.h"

namespace talvex::test {

bool referencePng(const std::vector<std::uint8_t>& file, Raster& raster, std::string& error);

}  // namespace talvex::test
