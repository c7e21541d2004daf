// Image files written row by row, so that a scan never needs the whole picture in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quillon::tool {

enum class FileFormat { Png, Pnm, Tiff };

// What one image file holds. Rows are handed over in the driver's own layout: bi-level rows
// packed eight pixels to a byte, first pixel in the top bit, 1 = black; 16-bit samples as
// native (little-endian) uint16; colour interleaved R, G, B.
struct ImageInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 1;            // 1 or 3
    int bitDepth = 8;            // 1, 8 or 16
    int significantBits = 0;     // scanner bits behind scaled 16-bit samples (0: all)
    std::uint32_t maxValue = 0;  // samples stored unscaled up to this value (0: full range)
    std::uint32_t dpi = 0;
};

std::size_t rowBytes(const ImageInfo& info);

class ImageWriter {
public:
    virtual ~ImageWriter() = default;
    virtual bool open(const std::string& path, const ImageInfo& info) = 0;
    virtual bool writeRow(const std::uint8_t* row) = 0;
    // Completes the file; afterwards it is closed whatever the outcome.
    virtual bool finish() = 0;
    const std::string& error() const { return error_; }

protected:
    bool fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
        return false;
    }
    std::string error_;
};

// How PNG rows are deflated. Level 1 with the "up" filter is about six times faster than
// libpng's defaults (level 6, a filter chosen per row) for files a few tenths larger on scans;
// level 9 gives the smallest file.
constexpr int kDefaultPngLevel = 1;
struct PngEncoding {
    int level = kDefaultPngLevel;                   // zlib's 0 (stored) to 9
    unsigned workers = 0;                           // deflate threads; 0: on the caller's thread
    std::size_t blockBytes = std::size_t{1} << 20;  // filtered rows deflated as one piece
};
// The deflate threads the tool starts.
unsigned encoderThreads();

struct WriterSettings {
    int pngLevel = kDefaultPngLevel;
};

// The writer the tool uses for a format: libtiff where it exists (Linux), the small writers
// below elsewhere.
std::unique_ptr<ImageWriter> makeWriter(FileFormat format, const WriterSettings& settings = {});

std::unique_ptr<ImageWriter> makePnmWriter();
// PNG over zlib, deflated on worker threads while rows keep coming.
std::unique_ptr<ImageWriter> makePngWriter(const PngEncoding& encoding);
// Baseline TIFF by hand, for builds without libtiff: uncompressed, PackBits for bi-level.
std::unique_ptr<ImageWriter> makePlainTiffWriter();
#if QUILLON_TOOL_HAVE_LIBTIFF
std::unique_ptr<ImageWriter> makeLibtiffWriter();
#endif

const char* formatName(FileFormat format);
const char* formatExtension(FileFormat format);

}  // namespace quillon::tool
