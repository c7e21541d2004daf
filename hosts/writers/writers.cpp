/*
 * Chooses the writer for an output format and answers questions about formats. makeWriter gets a
 * writer from makeFormatWriter, which supplies the compression settings, and then hands it the ICC
 * profile. Whether JPEG can be written is decided at build time, and both formatAvailable and
 * makeFormatWriter depend on that same switch.
 */
#include "writers/image_writer.h"

namespace quillon::host {

namespace {

// Accepts every row and writes nothing, so a null file does no harm here.
class DiscardingWriter final : public ImageWriter {
public:
    bool open(std::FILE*, const ImageInfo&) override { return true; }
    bool writeRow(const std::uint8_t*) override { return true; }
    bool finish() override { return true; }
};

}  // namespace

DeflateEncoding filteredRowsEncoding(int level) {
    DeflateEncoding encoding;
    encoding.level = level;
    // Only level 1 turns this on.
    encoding.runLength = level == 1;
    encoding.workers = encoderThreads();
    return encoding;
}

// Must agree with makeFormatWriter, which returns null for exactly the format refused here.
bool formatAvailable(FileFormat format) {
#if !QUILLON_HOSTS_HAVE_LIBJPEG
    if (format == FileFormat::Jpeg) return false;
#endif
    (void)format;
    return true;
}

namespace {

std::unique_ptr<ImageWriter> makeFormatWriter(FileFormat format, const WriterSettings& settings) {
    switch (format) {
        case FileFormat::Png:
            return makePngWriter(filteredRowsEncoding(settings.pngLevel));
        case FileFormat::Tiff: {
            DeflateEncoding encoding;
            encoding.level = kTiffDeflateLevel;
            encoding.workers = encoderThreads();
            return makeTiffWriter(encoding);
        }
        case FileFormat::Jpeg:
#if QUILLON_HOSTS_HAVE_LIBJPEG
            return makeJpegWriter(settings.jpegQuality);
#else
            return nullptr;
#endif
        case FileFormat::Pdf:
            return makePdfWriter(filteredRowsEncoding(kPdfDeflateLevel));
        case FileFormat::Pnm:
            // Leaves the switch for the shared return below, so a value outside the enumeration
            // also gets the PNM writer.
            break;
    }
    return makePnmWriter();
}

}  // namespace

// The caller owns the result and must check for null, which a build without libjpeg returns for
// JPEG.
std::unique_ptr<ImageWriter> makeWriter(FileFormat format, const WriterSettings& settings) {
    std::unique_ptr<ImageWriter> writer = makeFormatWriter(format, settings);
    if (writer != nullptr) writer->embedProfile(settings.iccProfile);
    return writer;
}

std::unique_ptr<ImageWriter> makeDiscardingWriter() { return std::make_unique<DiscardingWriter>(); }

// Describes the image as the file will hold it: 16-bit input becomes 8-bit for JPEG, while other
// formats keep the description unchanged.
ImageInfo storedImage(FileFormat format, const ImageInfo& info) {
    ImageInfo stored = info;
    if (format == FileFormat::Jpeg) {
        stored.bitDepth = 8;
        stored.significantBits = 0;
        stored.maxValue = 0;
    }
    return stored;
}

const char* formatName(FileFormat format) {
    switch (format) {
        case FileFormat::Png:
            return "png";
        case FileFormat::Tiff:
            return "tiff";
        case FileFormat::Jpeg:
            return "jpeg";
        case FileFormat::Pdf:
            return "pdf";
        case FileFormat::Pnm:
            break;
    }
    return "pnm";
}

// Includes the dot, and differs from formatName in more than that: "tiff" gives ".tif" and "jpeg"
// gives ".jpg".
const char* formatExtension(FileFormat format) {
    switch (format) {
        case FileFormat::Png:
            return ".png";
        case FileFormat::Tiff:
            return ".tif";
        case FileFormat::Jpeg:
            return ".jpg";
        case FileFormat::Pdf:
            return ".pdf";
        case FileFormat::Pnm:
            break;
    }
    return ".pnm";
}

}  // namespace quillon::host
