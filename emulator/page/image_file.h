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

// The decoders behind it, on a file's bytes. decodePng is the one PNG reader of both builds,
// over zlib, deciding every file as libpng does (png_reader.cpp).
bool decodePng(const std::vector<std::uint8_t>& file, Raster& raster, std::string& error);
bool decodePnm(const std::vector<std::uint8_t>& file, Raster& raster, std::string& error);

// Whether an image of this header fits the limits above and can be inflated from
// `compressedBytes` of image data at all; when not, `error` says why. The reader asks it before
// it allocates anything of the image's size, and so may a test that hands a file to libpng.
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
