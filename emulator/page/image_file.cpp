/*
 * Loads a PNG or binary PNM file into a raster of 16-bit samples. The file is read whole into
 * memory, its first bytes choose the decoder, and the decoder checks the declared size against the
 * limits before allocating the image. Where libpng is not built in, the libpng entry point passes
 * the work to the zlib-only decoder. Failures come back as false with a message. Decoders leave
 * the resolution at 0 when the file gives none, and the caller that makes a document replaces it.
 */
#include "image_file.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(TALVEX_HAVE_LIBPNG)
#include <png.h>

#include <csetjmp>
#endif

namespace talvex {

namespace {

// Plain C reads: a folder or an unreadable file is an error to show, not an exception.
bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    // Said as such on both systems: Windows would answer "Permission denied", Linux "Is a
    // directory".
    std::error_code code;
    // With an error code argument this call does not throw; a missing path simply counts as no
    // folder, and the open below then reports it.
    if (std::filesystem::is_directory(path, code))
        return error = "cannot read '" + path + "': it is a folder", false;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return error = "cannot read '" + path + "': " + std::strerror(errno), false;
    bytes.clear();
    std::uint8_t chunk[1 << 16];
    bool ok = true;
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, in);
        // Tested before the chunk is appended, so the buffer never holds more than the limit, even
        // for a stream whose size cannot be known ahead.
        if (bytes.size() + n > kMaxDocumentFileBytes) {
            error = "'" + path + "' is larger than the emulator takes (" +
                    std::to_string(kMaxDocumentFileBytes >> 20) + " MiB)";
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
        // A short read means the end or an error, and only ferror tells them apart. A file of an
        // exact multiple of the chunk size ends with one more read of 0 bytes.
        if (n < sizeof chunk) {
            if (std::ferror(in)) error = "cannot read '" + path + "': " + std::strerror(errno), ok = false;
            break;
        }
    }
    std::fclose(in);
    return ok;
}

}  // namespace

bool decodePnm(const std::vector<std::uint8_t>& file, Raster& raster, std::string& error) {
    if (file.size() < 3 || file[0] != 'P' || file[1] < '4' || file[1] > '6')
        return error = "not a binary PNM file", false;
    const char kind = static_cast<char>(file[1]);
    std::size_t pos = 2;
    // Reads the next header number, first skipping blanks and comments in any mixture. Digits stop
    // once the value reaches 1000000, which then counts as a failure, as does finding no digit;
    // the largest accepted number is 999999. That bound keeps the size products below well within
    // 64 bits.
    auto number = [&](std::uint32_t& value) {
        for (;;) {
            while (pos < file.size() && std::isspace(file[pos])) ++pos;
            if (pos < file.size() && file[pos] == '#') {
                while (pos < file.size() && file[pos] != '\n') ++pos;
                continue;
            }
            break;
        }
        std::uint64_t v = 0;
        const std::size_t start = pos;
        while (pos < file.size() && std::isdigit(file[pos]) && v < 1000000) v = v * 10 + (file[pos++] - '0');
        value = static_cast<std::uint32_t>(v);
        return pos > start && v < 1000000;
    };
    // Kind 4 has no maximum in its header, so 1 stands and the checks that follow pass.
    std::uint32_t width = 0, height = 0, maxValue = 1;
    if (!number(width) || !number(height) || (kind != '4' && !number(maxValue)) || width == 0 ||
        height == 0 || maxValue == 0 || maxValue > 65535)
        return error = "PNM header not understood", false;
    // Exactly one byte is skipped, since the first data byte may itself look like a blank.
    ++pos;  // the single blank after the header
    const int channels = kind == '6' ? 3 : 1;
    // Also decides the byte count per row: a three-channel row of 10 pixels takes 30 bytes up to
    // maximum 255 and 60 above it.
    const std::size_t bytesPerSample = maxValue > 255 ? 2 : 1;
    // Sizes in 64 bits: the header may declare far more than a 32-bit size holds.
    const std::uint64_t rowBytes64 =
        kind == '4' ? (width + 7ull) / 8 : std::uint64_t{width} * channels * bytesPerSample;
    const std::uint64_t dataBytes = rowBytes64 * height;
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    // After the step over the blank, pos can be one past the end; testing that first keeps the
    // unsigned subtraction from wrapping round.
    if (pos > file.size() || file.size() - pos < dataBytes)
        return error = "PNM file is cut short: " + size + " need " + std::to_string(dataBytes) +
                       " bytes of image data, the file holds " +
                       std::to_string(pos > file.size() ? 0 : file.size() - pos),
               false;
    // A separate check from the file size, because decoding can enlarge the data: in kind 4 each
    // bit becomes a two-byte sample, 16 times as much.
    if (std::uint64_t{width} * height * channels * 2 > kMaxDocumentImageBytes)
        return error = "PNM image of " + size + " is larger than the emulator takes (" +
                       std::to_string(kMaxDocumentImageBytes >> 20) + " MiB decoded)",
               false;
    const auto rowBytes = static_cast<std::size_t>(rowBytes64);
    raster.width = width, raster.height = height, raster.channels = channels;
    raster.dpiX = raster.dpiY = 0;
    raster.samples.resize(static_cast<std::size_t>(width) * height * channels);
    const std::uint8_t* data = &file[pos];
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = data + y * rowBytes;
        std::uint16_t* out = &raster.samples[static_cast<std::size_t>(y) * width * channels];
        // Counts samples, not pixels, so red, green and blue stay interleaved. In kind 4 each row
        // starts on a new byte, and its padding bits are not read.
        for (std::uint32_t i = 0; i < width * channels; ++i) {
            if (kind == '4') {
                out[i] = ((row[i / 8] >> (7 - i % 8)) & 1) ? 0 : 65535;  // 1 is black
                continue;
            }
            // Two-byte samples are stored high byte first.
            const unsigned v = bytesPerSample == 2 ? (row[2 * i] << 8) | row[2 * i + 1] : row[i];
            // Scales the declared maximum to 65535: with maximum 15, value 7 becomes 30583. Values
            // above the maximum are held to it, which also keeps the product within 32 unsigned
            // bits, since 65535 * 65535 still fits.
            out[i] = static_cast<std::uint16_t>(std::min(v, maxValue) * 65535u / maxValue);
        }
    }
    return true;
}

#if defined(TALVEX_HAVE_LIBPNG)

namespace {

// The state shared with the libpng callbacks. It lives in decodePngLibpng, outside the function
// that is jumped back into, so its contents survive an error and its string is destroyed normally.
struct Reader {
    const std::vector<std::uint8_t>* file;
    std::size_t pos;
    char message[200];
    std::string refusal;  // our own reason, which says more than libpng's
};

void readBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    // pos never passes the file size, so the subtraction cannot wrap. png_error does not return,
    // so the copy is reached only when enough bytes remain.
    if (length > r->file->size() - r->pos) png_error(png, "file is cut short");
    std::memcpy(out, r->file->data() + r->pos, length);
    r->pos += length;
}

// libpng requires an error handler that does not return. The text is copied into the fixed buffer
// first, cut to fit, and control then goes back to the setjmp in decodeWithLibpng.
void onError(png_structp png, png_const_charp message) {
    auto* r = static_cast<Reader*>(png_get_error_ptr(png));
    std::snprintf(r->message, sizeof r->message, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are dropped; decoding goes on after them.
void onWarning(png_structp, png_const_charp) {}

// Kept free of objects with destructors between setjmp and the calls that may jump back.
bool decodeWithLibpng(Reader& reader, Raster& raster) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, onError, onWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // Freed on the error path too, so volatile across the jump.
    png_bytep volatile image = nullptr;
    png_bytepp volatile rows = nullptr;
    // setjmp returns 0 when first called and non-zero when onError jumps back, so this block is
    // the cleanup for every later png_error. The two pointers show how far the allocations had
    // come.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        if (rows != nullptr) png_free(png, rows);
        if (image != nullptr) png_free(png, image);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, readBytes);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    PngLayout layout;
    layout.width = width, layout.height = height;
    layout.depth = png_get_bit_depth(png, info), layout.colourType = png_get_color_type(png, info);
    layout.interlace = png_get_interlace_type(png, info);
    // Refused before the image is allocated. The text given to png_error only triggers the jump;
    // the caller shows the fuller reason left in refusal.
    if (!pngLayoutAcceptable(layout, pngCompressedBytes(*reader.file), reader.refusal))
        png_error(png, "refused");
    // Expansion turns palette entries into colours, widens small grey depths to 8 bits and makes
    // transparency an alpha channel, which the next call removes. 16-bit samples are swapped from
    // PNG's high-byte-first order so that they can be copied as they are.
    png_set_expand(png);
    png_set_strip_alpha(png);
    if (png_get_bit_depth(png, info) == 16) png_set_swap(png);
    png_set_interlace_handling(png);
    // Must follow all the transformations: the channels, depth and row size read next then
    // describe the converted rows, not those in the file.
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    const int depth = png_get_bit_depth(png, info);
    const png_size_t rowBytes = png_get_rowbytes(png, info);
    if ((channels != 1 && channels != 3) || (depth != 8 && depth != 16)) png_error(png, "unexpected layout");

    // From here on a failure can leave the raster partly filled, so its contents count only when
    // true is returned.
    raster.width = width, raster.height = height, raster.channels = channels;
    raster.samples.resize(static_cast<std::size_t>(width) * height * channels);
    image = static_cast<png_bytep>(png_malloc(png, rowBytes * height));
    rows = static_cast<png_bytepp>(png_malloc(png, sizeof(png_bytep) * height));
    // The whole image is in memory at once because the passes of an interlaced file each add
    // pixels across it.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = image + y * rowBytes;
    png_read_image(png, rows);
    const std::size_t count = static_cast<std::size_t>(width) * channels;
    for (png_uint_32 y = 0; y < height; ++y) {
        std::uint16_t* out = &raster.samples[y * count];
        // Multiplying by 257 repeats the byte in both halves, so 255 becomes exactly 65535 and 128
        // becomes 32896.
        if (depth == 16)
            std::memcpy(out, rows[y], count * 2);
        else
            for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint16_t>(rows[y][i] * 257);
    }
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    raster.dpiX = raster.dpiY = 0;
    // Only a resolution per metre is usable; without a unit the chunk gives just the pixel shape,
    // and the resolution stays 0. For example, 11811 per metre gives 299.9994 dpi.
    if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER)
        raster.dpiX = resX * 0.0254, raster.dpiY = resY * 0.0254;
    // Freed before the read structure, which png_free still needs.
    png_free(png, rows);
    png_free(png, image);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool decodePngLibpng(const std::vector<std::uint8_t>& file, Raster& raster, std::string& error) {
    Reader reader{&file, 0, {}, {}};
    if (decodeWithLibpng(reader, raster)) return true;
    error =
        !reader.refusal.empty() ? reader.refusal : std::string("PNG file not readable: ") + reader.message;
    return false;
}

#else

bool decodePngLibpng(const std::vector<std::uint8_t>& file, Raster& raster, std::string& error) {
    return decodePngInflate(file, raster, error);
}

#endif

bool loadImageFile(const std::string& path, Raster& raster, std::string& error) {
    std::vector<std::uint8_t> bytes;
    // readFile's messages already name the path, so they are returned as they are; decoder
    // messages go through why and get the path in front.
    if (!readFile(path, bytes, error)) return false;
    bool ok = false;
    std::string why;
    if (bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G')
        ok = decodePngLibpng(bytes, raster, why);
    else if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '4' && bytes[1] <= '6')
        ok = decodePnm(bytes, raster, why);
    else
        why = "neither a PNG nor a binary PNM file";
    if (!ok) error = "'" + path + "': " + why;
    return ok;
}

}  // namespace talvex
