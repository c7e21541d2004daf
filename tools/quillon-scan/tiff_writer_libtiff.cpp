// TIFF through libtiff: CCITT Group 4 for bi-level images (white is 0, as in fax data),
// LZW with the horizontal predictor for grey and colour; the resolution in dots per inch.
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "image_writer.h"

namespace quillon::tool {

namespace {

// libtiff reports through a process-wide handler; the tool writes one file at a time.
thread_local std::string lastTiffError;

void onTiffError(const char* module, const char* format, va_list args) {
    int code = errno;  // libtiff's own text drops the reason of a failed write
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    lastTiffError = std::string("libtiff: ") + (module != nullptr ? module : "") + ": " + text;
    if (code != 0) lastTiffError = std::string(std::strerror(code)) + " (" + lastTiffError + ")";
}

class LibtiffWriter final : public ImageWriter {
public:
    ~LibtiffWriter() override {
        if (tiff_ != nullptr) TIFFClose(tiff_);
    }

    bool needsSeek() const override { return true; }

    bool open(std::FILE* file, const ImageInfo& info) override {
        info_ = info;
        TIFFSetErrorHandler(&onTiffError);
        TIFFSetWarningHandler(nullptr);
        lastTiffError.clear();
        // libtiff writes through a descriptor of its own, which TIFFClose closes.
        std::fflush(file);
        int fd = dup(fileno(file));
        if (fd < 0) return failIo();
        errno = 0;
        tiff_ = TIFFFdOpen(fd, "image", "w");
        if (tiff_ == nullptr) {
            close(fd);
            return fail(lastTiffError.empty() ? "libtiff: cannot start the file" : lastTiffError);
        }
        bool bilevel = info.bitDepth == 1;
        TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH, info.width);
        TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH, info.height);
        TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, info.bitDepth);
        TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, info.channels);
        TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC,
                     bilevel ? PHOTOMETRIC_MINISWHITE
                             : (info.channels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
        TIFFSetField(tiff_, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        if (bilevel) {
            TIFFSetField(tiff_, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
            TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, info.height);
        } else {
            TIFFSetField(tiff_, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
            TIFFSetField(tiff_, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
            TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff_, 0));
        }
        if (info.dpiX != 0 && info.dpiY != 0) {
            TIFFSetField(tiff_, TIFFTAG_XRESOLUTION, static_cast<float>(info.dpiX));
            TIFFSetField(tiff_, TIFFTAG_YRESOLUTION, static_cast<float>(info.dpiY));
            TIFFSetField(tiff_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        }
        TIFFSetField(tiff_, TIFFTAG_SOFTWARE, "quillon-scan");
        row_.resize(rowBytes(info));
        return true;
    }

    bool writeRow(const std::uint8_t* row) override {
        // libtiff may change the row in place (the predictor), so it gets a copy.
        std::memcpy(row_.data(), row, row_.size());
        errno = 0;
        if (TIFFWriteScanline(tiff_, row_.data(), nextRow_++, 0) < 0) return fail(tiffError());
        return true;
    }

    bool finish() override {
        errno = 0;
        bool ok = error_.empty() && TIFFFlush(tiff_) == 1;
        TIFFClose(tiff_);
        tiff_ = nullptr;
        if (!ok) return fail(tiffError());
        return true;
    }

private:
    static std::string tiffError() { return lastTiffError.empty() ? "libtiff: write failed" : lastTiffError; }

    ImageInfo info_;
    TIFF* tiff_ = nullptr;
    std::uint32_t nextRow_ = 0;
    std::vector<std::uint8_t> row_;
};

}  // namespace

std::unique_ptr<ImageWriter> makeLibtiffWriter() { return std::make_unique<LibtiffWriter>(); }

}  // namespace quillon::tool
