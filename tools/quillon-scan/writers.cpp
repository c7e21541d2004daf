/*
 * Turns a file format into its writer, name and extension, and works out how many bytes one image
 * row takes. Each switch leaves Pnm to the code after it, so a value outside the enum also ends as
 * PNM.
 */
#include "image_writer.h"

namespace quillon::tool {

std::size_t rowBytes(const ImageInfo& info) {
    // One-bit rows pack eight pixels to a byte and round up: 10 pixels give 17 / 8 = 2 bytes,
    // whatever the channels.
    if (info.bitDepth == 1) return (static_cast<std::size_t>(info.width) + 7) / 8;
    return static_cast<std::size_t>(info.width) * info.channels * (info.bitDepth / 8);
}

std::unique_ptr<ImageWriter> makeWriter(FileFormat format, const WriterSettings& settings) {
    switch (format) {
        case FileFormat::Png: {
            PngEncoding encoding;
            encoding.level = settings.pngLevel;
            encoding.workers = encoderThreads();
            return makePngWriter(encoding);
        }
        case FileFormat::Tiff:
#if QUILLON_TOOL_HAVE_LIBTIFF
            return makeLibtiffWriter();
#else
            return makePlainTiffWriter();
#endif
        case FileFormat::Pnm:
            break;
    }
    return makePnmWriter();
}

const char* formatName(FileFormat format) {
    switch (format) {
        case FileFormat::Png:
            return "png";
        case FileFormat::Tiff:
            return "tiff";
        case FileFormat::Pnm:
            break;
    }
    return "pnm";
}

const char* formatExtension(FileFormat format) {
    switch (format) {
        case FileFormat::Png:
            return ".png";
        case FileFormat::Tiff:
            return ".tif";
        case FileFormat::Pnm:
            break;
    }
    return ".pnm";
}

}  // namespace quillon::tool
