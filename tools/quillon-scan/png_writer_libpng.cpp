// PNG through libpng. libpng reports errors by longjmp, so no function that calls it holds
// an object with a destructor across such a call.
#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "image_writer.h"

namespace quillon::tool {

namespace {

// A libpng error jumps to the latest setjmp, whose function must still be running, so writeHeader,
// writeRow and writeEnd each set their own before their first libpng call.
class LibpngWriter final : public ImageWriter {
public:
    ~LibpngWriter() override { release(); }

    bool open(const std::string& path, const ImageInfo& info) override {
        info_ = info;
        file_ = std::fopen(path.c_str(), "wb");
        if (file_ == nullptr) return fail("cannot create " + path);
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &LibpngWriter::onError,
                                       &LibpngWriter::onWarning);
        if (png_ != nullptr) pngInfo_ = png_create_info_struct(png_);
        if (pngInfo_ == nullptr) return fail("libpng: out of memory");
        return writeHeader();
    }

    bool writeRow(const std::uint8_t* row) override {
        if (png_ == nullptr) return false;
        if (setjmp(png_jmpbuf(png_))) return false;
        png_write_row(png_, row);
        return true;
    }

    bool finish() override {
        // Once an error is recorded the PNG ending is not attempted, but release still frees the
        // structs and closes the file.
        bool ok = png_ != nullptr && error_.empty() && writeEnd();
        release();
        // fclose writes out what stdio still holds in its buffer, so a full disk may show up only
        // here.
        if (ok && closeResult_ != 0) return fail("write failed");
        return ok;
    }

private:
    bool writeHeader() {
        if (setjmp(png_jmpbuf(png_))) return false;
        png_init_io(png_, file_);
        png_set_IHDR(png_, pngInfo_, info_.width, info_.height, info_.bitDepth,
                     info_.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (info_.dpi != 0) {
            // Dots per inch to dots per metre: an inch is 0.0254 m, so the factor is 10000 / 254,
            // and adding 127, half the divisor, rounds to nearest. 300 dpi gives 3000127 / 254 =
            // 11811.
            png_uint_32 perMetre = static_cast<png_uint_32>((info_.dpi * 10000u + 127u) / 254u);
            png_set_pHYs(png_, pngInfo_, perMetre, perMetre, PNG_RESOLUTION_METER);
        }
        if (info_.significantBits != 0) {
            png_color_8 bits{};
            // libpng writes just the fields that suit the colour type, so filling all of these
            // serves grey and RGB alike.
            bits.red = bits.green = bits.blue = bits.gray = static_cast<png_byte>(info_.significantBits);
            png_set_sBIT(png_, pngInfo_, &bits);
        }
        png_write_info(png_, pngInfo_);
        if (info_.bitDepth == 16) png_set_swap(png_);        // our samples are little-endian
        if (info_.bitDepth == 1) png_set_invert_mono(png_);  // PNG's 0 is black, ours is 1
        return true;
    }

    bool writeEnd() {
        if (setjmp(png_jmpbuf(png_))) return false;
        png_write_end(png_, pngInfo_);
        return true;
    }

    // Runs from both finish and the destructor. The pointers are nulled so that a second run
    // neither frees nor closes again and leaves closeResult_ as it was.
    void release() {
        if (png_ != nullptr) png_destroy_write_struct(&png_, pngInfo_ != nullptr ? &pngInfo_ : nullptr);
        png_ = nullptr;
        pngInfo_ = nullptr;
        if (file_ != nullptr) closeResult_ = std::fclose(file_);
        file_ = nullptr;
    }

    static void onError(png_structp png, png_const_charp message) {
        auto* self = static_cast<LibpngWriter*>(png_get_error_ptr(png));
        // The temporary string is destroyed at the end of this statement, before the jump, which
        // would skip its destructor.
        self->fail(std::string("libpng: ") + message);
        png_longjmp(png, 1);
    }
    // An empty handler drops warnings; without one libpng prints them to stderr.
    static void onWarning(png_structp, png_const_charp) {}

    ImageInfo info_;
    std::FILE* file_ = nullptr;
    png_structp png_ = nullptr;
    png_infop pngInfo_ = nullptr;
    int closeResult_ = 0;
};

}  // namespace

std::unique_ptr<ImageWriter> makeLibpngWriter() { return std::make_unique<LibpngWriter>(); }

}  // namespace quillon::tool
