// JPEG through libjpeg(-turbo): grey or RGB at 8 bits, the density in dots per inch. JPEG
// has no 1- or 16-bit samples: bi-level pixels become 0 and 255, 16-bit samples keep their
// top byte. libjpeg reports errors by longjmp, so no function that calls it holds an object
// with a destructor across such a call.
#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "platform/file_writes.h"
#include "platform/optional_library.h"
#include "writers/image_writer.h"

namespace quillon::host {

namespace {

// libjpeg's functions this writer calls: one list, for the members and for their lookup.
// clang-format off
#define QUILLON_LIBJPEG_FUNCTIONS(F) \
    F(jpeg_std_error)          \
    F(jpeg_CreateCompress)     \
    F(jpeg_set_defaults)       \
    F(jpeg_set_quality)        \
    F(jpeg_start_compress)     \
    F(jpeg_write_marker)       \
    F(jpeg_write_scanlines)    \
    F(jpeg_finish_compress)    \
    F(jpeg_destroy_compress)
// clang-format on

#if QUILLON_LIBJPEG_LINKED
// Linked in (the Windows build, which ships no libjpeg DLL of its own).
QUILLON_OPTIONAL_STRUCT(Libjpeg, QUILLON_LIBJPEG_FUNCTIONS)

const Libjpeg* libjpeg(std::string&) {
    static const Libjpeg calls = QUILLON_LINKED_CALLS(QUILLON_LIBJPEG_FUNCTIONS);
    return &calls;
}
#else
// Found once for the process.
QUILLON_OPTIONAL_CALLS(Libjpeg, findLibjpeg, QUILLON_LIBJPEG_FUNCTIONS)

const Libjpeg* libjpeg(std::string& error) {
    return libraryCalls<Libjpeg>(QUILLON_LIBJPEG_SONAME, &findLibjpeg, error);
}
#endif

constexpr std::size_t kBufferBytes = 1 << 12;

class JpegWriter final : public ImageWriter {
public:
    explicit JpegWriter(int quality) : quality_(quality) {}
    ~JpegWriter() override {
        if (started_) lib_->jpeg_destroy_compress(&jpeg_.cinfo);
    }

    bool open(std::FILE* file, const ImageInfo& info) override {
        if (!findLibrary()) return false;
        info_ = info;
        file_ = file;
        jpeg_.self = this;
        jpeg_.cinfo.err = lib_->jpeg_std_error(&jpeg_.errors);
        jpeg_.errors.error_exit = &JpegWriter::onError;
        if (setjmp(jpeg_.jump)) return false;
        lib_->jpeg_CreateCompress(&jpeg_.cinfo, JPEG_LIB_VERSION, sizeof(jpeg_.cinfo));
        started_ = true;
        buffer_.resize(kBufferBytes);
        destination_.init_destination = [](j_compress_ptr cinfo) {
            auto* self = static_cast<Holder*>(static_cast<void*>(cinfo))->self;
            self->destination_.next_output_byte = self->buffer_.data();
            self->destination_.free_in_buffer = self->buffer_.size();
        };
        destination_.empty_output_buffer = [](j_compress_ptr cinfo) -> boolean {
            auto* self = static_cast<Holder*>(static_cast<void*>(cinfo))->self;
            self->flush(self->buffer_.size());
            return TRUE;
        };
        destination_.term_destination = [](j_compress_ptr cinfo) {
            auto* self = static_cast<Holder*>(static_cast<void*>(cinfo))->self;
            self->flush(self->buffer_.size() - self->destination_.free_in_buffer);
        };
        jpeg_.cinfo.dest = &destination_;
        jpeg_.cinfo.image_width = info.width;
        jpeg_.cinfo.image_height = info.height;
        jpeg_.cinfo.input_components = info.channels;
        jpeg_.cinfo.in_color_space = info.channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
        lib_->jpeg_set_defaults(&jpeg_.cinfo);
        lib_->jpeg_set_quality(&jpeg_.cinfo, quality_, TRUE);
        jpeg_.cinfo.density_unit = 1;  // dots per inch
        jpeg_.cinfo.X_density = static_cast<UINT16>(info.dpiX > 65535 ? 65535 : info.dpiX);
        jpeg_.cinfo.Y_density = static_cast<UINT16>(info.dpiY > 65535 ? 65535 : info.dpiY);
        lib_->jpeg_start_compress(&jpeg_.cinfo, TRUE);
        writeProfile();
        row_.resize(static_cast<std::size_t>(info.width) * info.channels);
        return true;
    }

    // APP2 markers "ICC_PROFILE", each with its number and the count, as many as the profile
    // needs at 65519 bytes each (the checks before keep it to 255 of them).
    void writeProfile() {
        constexpr std::size_t kPerMarker = 65519;
        std::size_t markers = (profile_.size() + kPerMarker - 1) / kPerMarker;
        std::vector<std::uint8_t> marker;
        for (std::size_t m = 0; m < markers; ++m) {
            static const char tag[] = "ICC_PROFILE";
            marker.assign(tag, tag + sizeof tag);
            marker.push_back(static_cast<std::uint8_t>(m + 1));
            marker.push_back(static_cast<std::uint8_t>(markers));
            std::size_t from = m * kPerMarker, to = std::min(profile_.size(), from + kPerMarker);
            marker.insert(marker.end(), profile_.begin() + from, profile_.begin() + to);
            lib_->jpeg_write_marker(&jpeg_.cinfo, JPEG_APP0 + 2, marker.data(),
                                    static_cast<unsigned>(marker.size()));
        }
    }

    bool writeRow(const std::uint8_t* row) override {
        if (!error_.empty()) return false;
        std::size_t samples = row_.size();
        if (info_.bitDepth == 1) {
            for (std::size_t x = 0; x < samples; ++x) row_[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
        } else if (info_.bitDepth == 16) {
            for (std::size_t i = 0; i < samples; ++i) row_[i] = row[2 * i + 1];  // the top byte
        } else {
            std::copy(row, row + samples, row_.begin());
        }
        return writeScanline();
    }

    bool finish() override {
        if (!error_.empty()) return false;
        if (setjmp(jpeg_.jump)) return false;
        lib_->jpeg_finish_compress(&jpeg_.cinfo);
        if (!flushAll(file_)) return failIo();
        return error_.empty();
    }

private:
    // The compressor's record first, so that libjpeg's pointer to it leads back here.
    struct Holder {
        jpeg_compress_struct cinfo;
        jpeg_error_mgr errors;
        std::jmp_buf jump;
        JpegWriter* self;
    };

    bool writeScanline() {
        if (setjmp(jpeg_.jump)) return false;
        JSAMPROW rows[1] = {row_.data()};
        lib_->jpeg_write_scanlines(&jpeg_.cinfo, rows, 1);
        return error_.empty();
    }

    void flush(std::size_t bytes) {
        if (error_.empty() && !writeAll(file_, buffer_.data(), bytes)) {
            failIo();
            std::longjmp(jpeg_.jump, 1);
        }
        destination_.next_output_byte = buffer_.data();
        destination_.free_in_buffer = buffer_.size();
    }

    static void onError(j_common_ptr cinfo) {
        auto* holder = static_cast<Holder*>(static_cast<void*>(cinfo));
        char text[JMSG_LENGTH_MAX];
        (*cinfo->err->format_message)(cinfo, text);
        holder->self->fail(std::string("libjpeg: ") + text);
        std::longjmp(holder->jump, 1);
    }

    int quality_;
    ImageInfo info_;
    // Apart from open, which libjpeg may leave by longjmp past any object with a destructor.
    bool findLibrary() {
        std::string missing;
        lib_ = libjpeg(missing);
        return lib_ != nullptr || fail(missing);
    }

    const Libjpeg* lib_ = nullptr;
    std::FILE* file_ = nullptr;
    Holder jpeg_{};
    jpeg_destination_mgr destination_{};
    bool started_ = false;
    std::vector<std::uint8_t> buffer_;
    std::vector<JSAMPLE> row_;
};

}  // namespace

std::unique_ptr<ImageWriter> makeJpegWriter(int quality) { return std::make_unique<JpegWriter>(quality); }

}  // namespace quillon::host
