#include "png_reference.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "image_file.h"

namespace talvex::test {

namespace {

struct Reader {
    const std::vector<std::uint8_t>* file;
    std::size_t pos;
    char message[200];
    std::string refusal;  // our own reason, which says more than libpng's
};

void readBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    if (length > r->file->size() - r->pos) png_error(png, "file is cut short");
    std::memcpy(out, r->file->data() + r->pos, length);
    r->pos += length;
}

void onError(png_structp png, png_const_charp message) {
    auto* r = static_cast<Reader*>(png_get_error_ptr(png));
    std::snprintf(r->message, sizeof r->message, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Kept free of objects with destructors between setjmp and the calls that may jump back.
bool decodeWithLibpng(Reader& reader, Raster& raster) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, onError, onWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // Freed on the error path too, so volatile across the jump.
    png_bytep volatile image = nullptr;
    png_bytepp volatile rows = nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        if (rows != nullptr) png_free(png, rows);
        if (image != nullptr) png_free(png, image);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, readBytes);
    // libpng allocates a chunk's declared length before it reads it: no chunk can be longer than
    // the file, and libpng's default limit stays for the rest.
    png_set_chunk_malloc_max(png, std::min<png_alloc_size_t>(8000000, reader.file->size()));
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    PngLayout layout;
    layout.width = width, layout.height = height;
    layout.depth = png_get_bit_depth(png, info), layout.colourType = png_get_color_type(png, info);
    layout.interlace = png_get_interlace_type(png, info);
    if (!pngLayoutAcceptable(layout, pngCompressedBytes(*reader.file), reader.refusal))
        png_error(png, "refused");
    png_set_expand(png);
    png_set_strip_alpha(png);
    if (png_get_bit_depth(png, info) == 16) png_set_swap(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    const int depth = png_get_bit_depth(png, info);
    const png_size_t rowBytes = png_get_rowbytes(png, info);
    if ((channels != 1 && channels != 3) || (depth != 8 && depth != 16)) png_error(png, "unexpected layout");

    raster.width = width, raster.height = height, raster.channels = channels;
    raster.samples.resize(static_cast<std::size_t>(width) * height * channels);
    image = static_cast<png_bytep>(png_malloc(png, rowBytes * height));
    rows = static_cast<png_bytepp>(png_malloc(png, sizeof(png_bytep) * height));
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = image + y * rowBytes;
    png_read_image(png, rows);
    const std::size_t count = static_cast<std::size_t>(width) * channels;
    for (png_uint_32 y = 0; y < height; ++y) {
        std::uint16_t* out = &raster.samples[y * count];
        if (depth == 16)
            std::memcpy(out, rows[y], count * 2);
        else
            for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint16_t>(rows[y][i] * 257);
    }
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    raster.dpiX = raster.dpiY = 0;
    if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER)
        raster.dpiX = resX * 0.0254, raster.dpiY = resY * 0.0254;
    png_free(png, rows);
    png_free(png, image);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

// Whether a chunk libpng reads before the image data runs past the end of the file. libpng
// refuses such a file too, but some of its chunk handlers (eXIf) first allocate the length the
// chunk declares, up to 2 GiB.
bool chunkRunsPastTheEnd(const std::vector<std::uint8_t>& file) {
    for (std::size_t pos = 8; pos + 8 <= file.size();) {
        const std::uint32_t length =
            (std::uint32_t{file[pos]} << 24) | (file[pos + 1] << 16) | (file[pos + 2] << 8) | file[pos + 3];
        if (std::memcmp(&file[pos + 4], "IDAT", 4) == 0) return false;
        if (length > file.size() - pos - 8) return true;
        pos += 12 + std::size_t{length};
    }
    return false;
}

bool referencePng(const std::vector<std::uint8_t>& file, Raster& raster, std::string& error) {
    if (chunkRunsPastTheEnd(file)) return error = "PNG file is cut short", false;
    Reader reader{&file, 0, {}, {}};
    if (decodeWithLibpng(reader, raster)) return true;
    error =
        !reader.refusal.empty() ? reader.refusal : std::string("PNG file not readable: ") + reader.message;
    return false;
}

}  // namespace talvex::test
