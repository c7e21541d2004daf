// Image files written row by row, so that a scan never needs the whole picture in memory.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "writers/image_info.h"

namespace quillon::host {

enum class FileFormat { Png, Pnm, Tiff, Jpeg, Pdf };

class ImageWriter {
public:
    virtual ~ImageWriter() = default;
    // Writes into `file`, which the caller owns and closes.
    virtual bool open(std::FILE* file, const ImageInfo& info) = 0;
    virtual bool writeRow(const std::uint8_t* row) = 0;
    // Where the next row may be made in place, in the writer's own memory, or null. Until the
    // next writeRow the caller may fill it and hand it to writeRow, which then copies nothing.
    virtual std::uint8_t* rowSlot() { return nullptr; }
    // Completes and flushes the file.
    virtual bool finish() = 0;
    // Whether the writer goes back in its file, which a pipe cannot do.
    virtual bool needsSeek() const { return false; }
    // Whether it takes a colour image as three planes (ImageInfo::planar).
    virtual bool takesPlanes() const { return false; }
    const std::string& error() const { return error_; }
    // An ICC profile the file carries for its samples' colours (empty: none), set before open;
    // its colour space (GRAY or RGB) is the image's.
    void embedProfile(std::vector<std::uint8_t> profile) { profile_ = std::move(profile); }

protected:
    bool fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
        return false;
    }
    // A failed write of the C library, with its reason (errno).
    bool failIo() { return fail(std::strerror(errno != 0 ? errno : EIO)); }
    std::string error_;
    std::vector<std::uint8_t> profile_;
};

// How PNG and PDF rows and TIFF strips are deflated. PNG and PDF rows take a filter chosen
// per row; their level 1, the default, deflates with zlib's run-length matching, which on
// those rows gives files less than half the size of zlib's own level 1 for the same time
// (docs/performance.md has the table); levels 2 to 9 are zlib's. TIFF strips take level 1.
constexpr int kDefaultPngLevel = 1;
constexpr int kTiffDeflateLevel = 1;
constexpr int kPdfDeflateLevel = kDefaultPngLevel;
struct DeflateEncoding {
    int level = kDefaultPngLevel;                     // zlib's 0 (stored) to 9
    bool runLength = false;                           // zlib's run-length matching (Z_RLE)
    bool upFilterOnly = false;                        // PNG's "up" on every row (for comparison)
    unsigned workers = 0;                             // deflate threads; 0: on the caller's thread
    std::size_t blockBytes = std::size_t{256} << 10;  // rows deflated as one piece
};
// PNG's and PDF's encoding at a level, on the writers' threads.
DeflateEncoding filteredRowsEncoding(int level);
// The deflate threads a writer starts.
unsigned encoderThreads();

struct WriterSettings {
    int pngLevel = kDefaultPngLevel;
    bool planarTiff = false;               // colour TIFF as three planes, streamed as the passes come
    int jpegQuality = 90;                  // 1 to 100
    std::vector<std::uint8_t> iccProfile;  // embedded in the file (empty: none)
};

// The writer every host uses for a format: libjpeg where it exists (Linux), the writers below
// elsewhere and for every other format; null for a format this build cannot write (JPEG without
// libjpeg).
std::unique_ptr<ImageWriter> makeWriter(FileFormat format, const WriterSettings& settings = {});
bool formatAvailable(FileFormat format);

std::unique_ptr<ImageWriter> makePnmWriter();
// PNG over zlib, deflated on worker threads while rows keep coming.
std::unique_ptr<ImageWriter> makePngWriter(const DeflateEncoding& encoding);
// TIFF, the same bytes on every build: grey and colour strips deflated with the horizontal
// predictor at the encoding's level on its threads (blockBytes: the strip size), bi-level in
// CCITT Group 4.
std::unique_ptr<ImageWriter> makeTiffWriter(const DeflateEncoding& encoding);
#if QUILLON_HOSTS_HAVE_LIBJPEG
std::unique_ptr<ImageWriter> makeJpegWriter(int quality);
#endif
// PDF: each image one page, its size from its resolution, its samples filtered and deflated as
// PNG's (lossless), on the encoding's threads. Each open() after the first starts the next
// page of the same file; finish() ends the file.
std::unique_ptr<ImageWriter> makePdfWriter(const DeflateEncoding& encoding);
// Takes every row and writes nothing: the self-test's sink.
std::unique_ptr<ImageWriter> makeDiscardingWriter();

// What a file of `format` holds of an image: JPEG keeps 8-bit samples alone (bi-level pixels
// become 0 and 255, 16-bit samples their top byte).
ImageInfo storedImage(FileFormat format, const ImageInfo& info);

const char* formatName(FileFormat format);
const char* formatExtension(FileFormat format);

}  // namespace quillon::host
