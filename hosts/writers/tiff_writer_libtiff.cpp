// TIFF through libtiff: CCITT Group 4 for bi-level images (white is 0, as in fax data),
// Deflate with the horizontal predictor for grey and colour; the resolution in dots per inch.
// Grey and colour strips of about 256 KiB are differenced on the caller's thread, deflated on
// worker threads while the scan goes on (each strip its own zlib stream, as TIFF has them)
// and written in order as raw strips.
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/optional_library.h"
#include "samples/sample_loops.h"
#include "writers/deflate_pool.h"
#include "writers/image_writer.h"

namespace quillon::host {

namespace {

// libtiff's functions this writer calls: one list, for the members and for their lookup.
// clang-format off
#define QUILLON_LIBTIFF_FUNCTIONS(F) \
    F(TIFFClose)               \
    F(TIFFFdOpen)              \
    F(TIFFFlush)               \
    F(TIFFSetErrorHandler)     \
    F(TIFFSetField)            \
    F(TIFFSetWarningHandler)   \
    F(TIFFWriteRawStrip)       \
    F(TIFFWriteScanline)
// clang-format on

// Found once for the process.
QUILLON_OPTIONAL_CALLS(Libtiff, findLibtiff, QUILLON_LIBTIFF_FUNCTIONS)

const Libtiff* libtiff(std::string& error) {
    return libraryCalls<Libtiff>(QUILLON_LIBTIFF_SONAME, &findLibtiff, error);
}

// libtiff reports through a process-wide handler; a host writes one TIFF file at a time.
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
    explicit LibtiffWriter(const DeflateEncoding& encoding) : encoding_(encoding) {}
    ~LibtiffWriter() override {
        pool_.reset();
        if (tiff_ != nullptr) lib_->TIFFClose(tiff_);
    }

    bool needsSeek() const override { return true; }
    bool takesPlanes() const override { return true; }

    bool open(std::FILE* file, const ImageInfo& info) override {
        info_ = info;
        std::string missing;
        lib_ = libtiff(missing);
        if (lib_ == nullptr) return fail(missing);
        lib_->TIFFSetErrorHandler(&onTiffError);
        lib_->TIFFSetWarningHandler(nullptr);
        lastTiffError.clear();
        // libtiff writes through a descriptor of its own, which TIFFClose closes.
        std::fflush(file);
        int fd = dup(fileno(file));
        if (fd < 0) return failIo();
        errno = 0;
        tiff_ = lib_->TIFFFdOpen(fd, "image", "w");
        if (tiff_ == nullptr) {
            close(fd);
            return fail(lastTiffError.empty() ? "libtiff: cannot start the file" : lastTiffError);
        }
        bool bilevel = info.bitDepth == 1;
        lib_->TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH, info.width);
        lib_->TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH, info.height);
        lib_->TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, info.bitDepth);
        lib_->TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, info.channels);
        lib_->TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG,
                           info.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
        rowsDue_ = info.height * (info.planar ? static_cast<std::uint32_t>(info.channels) : 1u);
        lib_->TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC,
                           bilevel ? PHOTOMETRIC_MINISWHITE
                                   : (info.channels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
        lib_->TIFFSetField(tiff_, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        if (bilevel) {
            lib_->TIFFSetField(tiff_, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
            lib_->TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, info.height);
        } else {
            lib_->TIFFSetField(tiff_, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
            lib_->TIFFSetField(tiff_, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
            rowsPerStrip_ = static_cast<std::uint32_t>(
                std::clamp<std::size_t>(encoding_.blockBytes / rowBytes(info), 1, info.height));
            lib_->TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, rowsPerStrip_);
            pool_ = std::make_unique<DeflatePool>(encoding_, DeflatePool::Form::zlib);
        }
        if (info.dpiX != 0 && info.dpiY != 0) {
            lib_->TIFFSetField(tiff_, TIFFTAG_XRESOLUTION, static_cast<float>(info.dpiX));
            lib_->TIFFSetField(tiff_, TIFFTAG_YRESOLUTION, static_cast<float>(info.dpiY));
            lib_->TIFFSetField(tiff_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        }
        lib_->TIFFSetField(tiff_, TIFFTAG_SOFTWARE, "quillon-scan");
        if (!profile_.empty())
            lib_->TIFFSetField(tiff_, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(profile_.size()),
                               profile_.data());
        row_.resize(rowBytes(info));
        return true;
    }

    bool writeRow(const std::uint8_t* row) override {
        if (tiff_ == nullptr || !error_.empty()) return false;
        if (nextRow_ == rowsDue_) return fail("more rows than the image has");
        if (pool_ == nullptr) {
            // libtiff may change the row in place, so it gets a copy.
            std::memcpy(row_.data(), row, row_.size());
            errno = 0;
            if (lib_->TIFFWriteScanline(tiff_, row_.data(), nextRow_++, 0) < 0) return fail(tiffError());
            return true;
        }
        if (strip_ == nullptr) {
            strip_ = pool_->block(static_cast<std::size_t>(rowsPerStrip_) * row_.size());
        }
        // The horizontal predictor: each sample less the one of its channel before it.
        std::uint8_t* out = strip_->input.data() + strip_->used;
        const std::size_t bytes = static_cast<std::size_t>(info_.bitDepth / 8);
        const std::size_t lead = (info_.planar ? 1 : info_.channels) * bytes;
        std::memcpy(out, row, std::min(lead, row_.size()));
        if (row_.size() > lead) {
            if (bytes == 2) {
                sampleLoops().difference16(out + lead, row + lead, row, (row_.size() - lead) / 2);
            } else {
                sampleLoops().difference(out + lead, row + lead, row, row_.size() - lead);
            }
        }
        strip_->used += row_.size();
        ++nextRow_;
        // A plane's last strip may be short; the next plane starts a strip of its own.
        if (strip_->used == strip_->input.size() || nextRow_ % info_.height == 0) {
            if (!pool_->submit(std::move(strip_), sink())) return deflateFailed();
            strip_.reset();
        }
        return true;
    }

    bool finish() override {
        errno = 0;
        bool ok = error_.empty() && tiff_ != nullptr && nextRow_ == rowsDue_;
        if (!ok && error_.empty())
            fail("the image has " + std::to_string(nextRow_) + " of its " + std::to_string(rowsDue_) +
                 " rows");
        if (ok && pool_ != nullptr && !pool_->drain(sink())) ok = deflateFailed();
        ok = ok && lib_->TIFFFlush(tiff_) == 1;
        lib_->TIFFClose(tiff_);
        tiff_ = nullptr;
        if (!ok) return fail(tiffError());
        return true;
    }

private:
    DeflatePool::Sink sink() {
        return [this](const DeflateBlock& strip) {
            errno = 0;
            return lib_->TIFFWriteRawStrip(tiff_, nextStrip_++,
                                           const_cast<std::uint8_t*>(strip.output.data()),
                                           static_cast<tmsize_t>(strip.outputSize)) >= 0 ||
                   fail(tiffError());
        };
    }

    bool deflateFailed() { return error_.empty() ? fail("zlib: deflate failed") : false; }

    static std::string tiffError() { return lastTiffError.empty() ? "libtiff: write failed" : lastTiffError; }

    DeflateEncoding encoding_;
    ImageInfo info_;
    const Libtiff* lib_ = nullptr;
    TIFF* tiff_ = nullptr;
    std::uint32_t nextRow_ = 0;
    std::uint32_t rowsDue_ = 0;  // of every plane
    std::vector<std::uint8_t> row_;
    std::uint32_t rowsPerStrip_ = 0;
    std::uint32_t nextStrip_ = 0;
    std::shared_ptr<DeflateBlock> strip_;
    std::unique_ptr<DeflatePool> pool_;  // last: its threads stop before the rest goes
};

}  // namespace

std::unique_ptr<ImageWriter> makeLibtiffWriter(const DeflateEncoding& encoding) {
    return std::make_unique<LibtiffWriter>(encoding);
}

}  // namespace quillon::host
