/*
 * Loads a document image from disk into a Raster of 16-bit samples. The whole file is read into
 * memory, its first bytes choose the PNG or the PNM decoder, and the PNM decoder itself is here.
 * Failures come back as false with a text in error: readFile's texts already name the path, while
 * a decoder's reason gets it put in front by loadImageFile.
 */
#include "image_file.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "file_names.h"

namespace talvex {

namespace {

// Plain C reads: a folder or an unreadable file is an error to show, not an exception.
bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    // Said as such on both systems: Windows would answer "Permission denied", Linux "Is a
    // directory".
    std::error_code code;
    // With an error code the query does not throw on a missing path but gives false, and the open
    // below then reports the reason through errno.
    if (std::filesystem::is_directory(filePath(path), code))
        return error = "cannot read '" + path + "': it is a folder", false;
    std::FILE* in = openFile(path, "rb");
    if (in == nullptr) return error = "cannot read '" + path + "': " + std::strerror(errno), false;
    bytes.clear();
    std::uint8_t chunk[1 << 16];
    bool ok = true;
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, in);
        // Tested before the insert, so bytes never grows past the limit; a file of exactly that
        // size still passes.
        if (bytes.size() + n > kMaxDocumentFileBytes) {
            error = "'" + path + "' is larger than the emulator takes (" +
                    std::to_string(kMaxDocumentFileBytes >> 20) + " MiB)";
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
        // A short count is either the end of the file or a read error, and ferror tells them
        // apart. A file of exactly 65536 bytes takes a second read, which returns 0.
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
    // Reads one decimal field and leaves pos just behind its last digit. It fails when there is no
    // digit or the value reaches 1000000; the loop stops there, so v cannot overflow however many
    // digits follow.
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
    std::uint32_t width = 0, height = 0, maxValue = 1;
    // P4 has no maximum value in its header, so none is read and maxValue stays 1.
    if (!number(width) || !number(height) || (kind != '4' && !number(maxValue)) || width == 0 ||
        height == 0 || maxValue == 0 || maxValue > 65535)
        return error = "PNM header not understood", false;
    ++pos;  // the single blank after the header
    const int channels = kind == '6' ? 3 : 1;
    const std::size_t bytesPerSample = maxValue > 255 ? 2 : 1;
    // Sizes in 64 bits: the header may declare far more than a 32-bit size holds.
    const std::uint64_t rowBytes64 =
        kind == '4' ? (width + 7ull) / 8 : std::uint64_t{width} * channels * bytesPerSample;
    // P4 rows are padded to whole bytes: 10 pixels take (10 + 7) / 8 = 2 bytes.
    const std::uint64_t dataBytes = rowBytes64 * height;
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    // When the header's last digit ends the file, pos is now one past the end; testing that first
    // keeps the unsigned subtraction from wrapping.
    if (pos > file.size() || file.size() - pos < dataBytes)
        return error = "PNM file is cut short: " + size + " need " + std::to_string(dataBytes) +
                       " bytes of image data, the file holds " +
                       std::to_string(pos > file.size() ? 0 : file.size() - pos),
               false;
    // The file's own size does not bound this: a P4 pixel grows from one bit to a 16-bit sample.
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
        for (std::uint32_t i = 0; i < width * channels; ++i) {
            if (kind == '4') {
                // The leftmost pixel is the top bit: i = 10 reads byte 1 shifted right by 5.
                out[i] = ((row[i / 8] >> (7 - i % 8)) & 1) ? 0 : 65535;  // 1 is black
                continue;
            }
            const unsigned v = bytesPerSample == 2 ? (row[2 * i] << 8) | row[2 * i + 1] : row[i];
            // A sample above the declared maximum counts as white. The product is at most 65535 *
            // 65535, which still fits 32 unsigned bits. With maxValue 15, a 7 becomes 7 * 65535 /
            // 15 = 30583.
            out[i] = static_cast<std::uint16_t>(std::min(v, maxValue) * 65535u / maxValue);
        }
    }
    return true;
}

// The file's extension plays no part. A PNG that fails midway can leave raster resized and partly
// filled, so its content counts only when this returns true.
bool loadImageFile(const std::string& path, Raster& raster, std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (!readFile(path, bytes, error)) return false;
    bool ok = false;
    std::string why;
    // Four bytes are enough to choose the decoder; decodePng compares the full signature itself.
    if (bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G')
        ok = decodePng(bytes, raster, why);
    else if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '4' && bytes[1] <= '6')
        ok = decodePnm(bytes, raster, why);
    else
        why = "neither a PNG nor a binary PNM file";
    if (!ok) error = "'" + path + "': " + why;
    return ok;
}

}  // namespace talvex
