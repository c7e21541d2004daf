// Document files: PNG (any colour type and depth; alpha is ignored) and binary PNM (P4, P5,
// P6). The resolution comes from a PNG's pHYs chunk when it has one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document.h"

namespace talvex {

// What a document may take, checked before anything of that size is allocated: the file, its
// decoded image (width x height x channels samples of two bytes) and a PNG's inflated data.
inline constexpr std::uint64_t kMaxDocumentFileBytes = 256ull << 20;
inline constexpr std::uint64_t kMaxDocumentImageBytes = 256ull << 20;
inline constexpr std::uint64_t kMaxPngInflatedBytes = 256ull << 20;

bool loadImageFile(const std::string& path, Raster& raster, std::string& error);

// The decoders behind it, on a file's bytes. decodePngInflate needs only zlib and serves the
// Windows build; decodePngLibpng exists where libpng does (TALVEX_HAVE_LIBPNG).
bool decodePngInflate(const std::vector<std::uint8_t>& file, Raster& raster, std::string& error);
bool decodePngLibpng(const std::vector<std::uint8_t>& file, Raster& raster, std::string& error);
bool decodePnm(const std::vector<std::uint8_t>& file, Raster& raster, std::string& error);

// Shared by both PNG decoders: whether an image of this header fits the limits above and can be
// inflated from `compressedBytes` of image data at all; when not, `error` says why.
struct PngLayout {
    std::uint32_t width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    int samplesPerPixel() const;
    int outputChannels() const;  // 1 grey, 3 colour; alpha is dropped
    std::uint64_t rowBytes(std::uint32_t pixels) const;
    std::uint64_t inflatedBytes() const;  // every pass's rows, each with its filter byte
};
bool pngLayoutAcceptable(const PngLayout& layout, std::uint64_t compressedBytes, std::string& error);
// The bytes of all IDAT chunks of a PNG file, as far as its chunks can be walked.
std::uint64_t pngCompressedBytes(const std::vector<std::uint8_t>& file);

}  // namespace talvex
