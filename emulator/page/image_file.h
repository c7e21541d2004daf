// Document files: PNG (any colour type and depth; alpha is ignored) and binary PNM (P4, P5,
// P6). The resolution comes from a PNG's pHYs chunk when it has one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document.h"

namespace talvex {

bool loadImageFile(const std::string& path, Raster& raster, std::string& error);

// The decoders behind it, on a file's bytes. decodePngInflate needs only zlib and serves the
// Windows build; decodePngLibpng exists where libpng does (TALVEX_HAVE_LIBPNG).
bool decodePngInflate(const std::vector<std::uint8_t>& file, Raster& raster, std::string& error);
bool decodePngLibpng(const std::vector<std::uint8_t>& file, Raster& raster, std::string& error);
bool decodePnm(const std::vector<std::uint8_t>& file, Raster& raster, std::string& error);

}  // namespace talvex
