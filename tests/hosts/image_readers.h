// Reads image files back with libpng and libtiff (and small PNM and PDF parsers) for the tests,
// into one layout: rows of samples as unsigned values, bi-level 1 = black.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillon::host::test {

struct DecodedImage {
    std::uint32_t width = 0, height = 0;
    int channels = 0;
    int bitDepth = 0;
    double dpiX = 0, dpiY = 0;           // 0: not recorded
    int significantBits = 0;             // PNG sBIT, 0 when absent
    std::uint32_t maxValue = 0;          // PNM maxval
    std::string compression;             // TIFF: "none", "packbits", "g4", "lzw", "deflate"
    bool planar = false;                 // TIFF: the channels stored as planes
    std::vector<std::uint32_t> samples;  // height x width x channels; bi-level: 1 = black

    std::uint32_t at(std::uint32_t x, std::uint32_t y, int c = 0) const {
        return samples[(static_cast<std::size_t>(y) * width + x) * channels + c];
    }
};

// Each returns false with a message when the file cannot be read.
bool readPng(const std::string& path, DecodedImage& image, std::string& error);
bool readTiff(const std::string& path, DecodedImage& image, std::string& error);
bool readPnm(const std::string& path, DecodedImage& image, std::string& error);
// A PDF's images (its first, or every page's), by a parser of the test's own that knows the writer's layout.
bool readPdf(const std::string& path, DecodedImage& image, std::string& error);
bool readPdfPages(const std::string& path, std::vector<DecodedImage>& pages, std::string& error);
// By the file's first bytes.
bool readImage(const std::string& path, DecodedImage& image, std::string& error);

// A path in the test's temporary folder that no other test process uses at the same time.
std::string temporaryPath(const std::string& name);

}  // namespace quillon::host::test
