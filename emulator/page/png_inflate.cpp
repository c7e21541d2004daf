// A small PNG reader over zlib: every colour type and bit depth, both interlace methods.
#include <zlib.h>

#include <cstring>

#include "image_file.h"

namespace talvex {

namespace {

// Reads a big-endian number from four bytes the caller has checked are there. The first byte is
// widened to unsigned before its shift, since a promoted int shifted by 24 could reach the sign
// bit.
std::uint32_t be32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// The pixels one pass carries: it starts at (x0, y0) and takes one pixel in dx across and one row
// in dy down.
struct Pass {
    std::uint32_t x0, y0, dx, dy;
};
constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
// An image without interlacing is handled as a single pass over the whole raster, so the same
// loops serve both methods.
constexpr Pass kWhole[1] = {{0, 0, 1, 1}};

// Deflate makes at most about 1032 bytes of each byte it reads.
constexpr std::uint64_t kMaxInflateRatio = 1032;

// Ties go to a, then b, then c, and must do so to match the encoder. With a = 10, b = 20, c = 15,
// p is 15, the distances are 5, 5 and 0, and c is returned.
int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p,
              pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Undoes the row filters in place. A row is a filter type byte followed by rowBytes of data, and
// bpp is the distance back to the matching byte of the pixel on the left. Rows must be taken from
// the top down, because each is rebuilt from the finished row above; the first one sees zeros
// there. An unknown type returns false with earlier rows already changed.
bool unfilter(std::uint8_t* rows, std::uint32_t count, std::size_t rowBytes, std::size_t bpp) {
    std::vector<std::uint8_t> zero(rowBytes, 0);
    const std::uint8_t* prior = zero.data();
    for (std::uint32_t y = 0; y < count; ++y) {
        std::uint8_t* row = rows + y * (rowBytes + 1);
        const int type = row[0];
        std::uint8_t* px = row + 1;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const int a = i >= bpp ? px[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0;
            switch (type) {
                case 0:
                    break;
                case 1:
                    px[i] = static_cast<std::uint8_t>(px[i] + a);
                    break;
                case 2:
                    px[i] = static_cast<std::uint8_t>(px[i] + b);
                    break;
                case 3:
                    // The sum is formed as int, so it cannot wrap at 8 bits: 200 and 100 average
                    // to 150.
                    px[i] = static_cast<std::uint8_t>(px[i] + ((a + b) >> 1));
                    break;
                case 4:
                    px[i] = static_cast<std::uint8_t>(px[i] + paeth(a, b, c));
                    break;
                default:
                    return false;
            }
        }
        prior = px;
    }
    return true;
}

unsigned sampleAt(const std::uint8_t* row, std::size_t index, int depth) {
    switch (depth) {
        case 16:
            return (row[2 * index] << 8) | row[2 * index + 1];
        case 8:
            return row[index];
        default: {
            // Samples narrower than a byte are packed from the high bits down. At depth 2, index 5
            // starts at bit 10, which is byte 1 with a shift of 8 - 2 - 2 = 4.
            const std::size_t bit = index * depth;
            const int shift = 8 - depth - static_cast<int>(bit % 8);
            return (row[bit / 8] >> shift) & ((1u << depth) - 1);
        }
    }
}

}  // namespace

int PngLayout::samplesPerPixel() const {
    switch (colourType) {
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 1;
    }
}

// A palette image counts as three channels because its indices are replaced by colours. Alpha is
// left out, so this can be less than samplesPerPixel().
int PngLayout::outputChannels() const {
    return colourType == 2 || colourType == 3 || colourType == 6 ? 3 : 1;
}

// Rows are padded to a whole byte: 10 pixels of one bit take (10 + 7) / 8 = 2 bytes.
std::uint64_t PngLayout::rowBytes(std::uint32_t pixels) const {
    return (static_cast<std::uint64_t>(pixels) * samplesPerPixel() * depth + 7) / 8;
}

std::uint64_t PngLayout::inflatedBytes() const {
    const Pass* passes = interlace ? kAdam7 : kWhole;
    const int passCount = interlace ? 7 : 1;
    std::uint64_t total = 0;
    for (int p = 0; p < passCount; ++p) {
        // A small image has no pixels in some passes, and those have no rows or filter bytes in
        // the stream either. Without the skip, the unsigned subtraction below would wrap.
        if (passes[p].x0 >= width || passes[p].y0 >= height) continue;
        // Rounds up so that a partial step still counts: width 10 in the pass with x0 = 4 and dx =
        // 8 gives (6 + 7) / 8 = 1 pixel.
        const std::uint64_t w = (width - passes[p].x0 + passes[p].dx - 1) / passes[p].dx;
        const std::uint64_t rows = (height - passes[p].y0 + passes[p].dy - 1) / passes[p].dy;
        total += rows * (rowBytes(static_cast<std::uint32_t>(w)) + 1);
    }
    return total;
}

// Judges the header before the decoder allocates buffers from it. On refusal it fills `error` and
// returns false through the comma operator.
bool pngLayoutAcceptable(const PngLayout& h, std::uint64_t compressedBytes, std::string& error) {
    const bool power = h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8;
    const bool depthOk =
        (h.colourType == 0 && (power || h.depth == 16)) || (h.colourType == 3 && power) ||
        ((h.colourType == 2 || h.colourType == 4 || h.colourType == 6) && (h.depth == 8 || h.depth == 16));
    if (h.width == 0 || h.height == 0 || !depthOk || h.interlace > 1)
        return error = "PNG header not understood", false;
    const std::uint64_t pixels = static_cast<std::uint64_t>(h.width) * h.height;
    const std::string size = std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels";
    if (pixels * h.outputChannels() * 2 > kMaxDocumentImageBytes || h.inflatedBytes() > kMaxPngInflatedBytes)
        return error = "PNG image of " + size + " is larger than the emulator takes (" +
                       std::to_string(kMaxDocumentImageBytes >> 20) + " MiB decoded)",
               false;
    // The extra kMaxInflateRatio is slack for very short streams. With 1000 compressed bytes, a
    // header that needs more than 1,033,032 inflated bytes is refused.
    if (h.inflatedBytes() > compressedBytes * kMaxInflateRatio + kMaxInflateRatio)
        return error = "PNG file is cut short: its " + std::to_string(compressedBytes) +
                       " bytes of image data cannot hold " + size,
               false;
    return true;
}

// Adds up the IDAT lengths without inflating or verifying checksums. At a chunk that runs past the
// end it stops and returns the sum so far, where the decoder would report an error.
std::uint64_t pngCompressedBytes(const std::vector<std::uint8_t>& file) {
    std::uint64_t total = 0;
    for (std::size_t pos = 8; pos + 12 <= file.size();) {
        const std::uint32_t length = be32(&file[pos]);
        if (length > file.size() - pos - 12) break;
        if (std::memcmp(&file[pos + 4], "IDAT", 4) == 0) total += length;
        if (std::memcmp(&file[pos + 4], "IEND", 4) == 0) break;
        pos += 12 + length;
    }
    return total;
}

// Collects the chunks, checks the layout, inflates, then unfilters and spreads the passes into
// 16-bit samples. The raster is first written after inflation succeeds, but a bad filter type or
// palette index can still return false with it partly filled.
bool decodePngInflate(const std::vector<std::uint8_t>& file, Raster& raster, std::string& error) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0)
        return error = "not a PNG file", false;
    PngLayout h;
    std::vector<std::uint8_t> palette, compressed;
    double dpiX = 0, dpiY = 0;
    bool ended = false;
    for (std::size_t pos = 8; !ended;) {
        if (pos + 12 > file.size()) return error = "PNG file is cut short", false;
        const std::uint32_t length = be32(&file[pos]);
        // Compared by subtraction, which cannot wrap because the test above ensures pos + 12 fits
        // in the file.
        if (length > file.size() - pos - 12) return error = "PNG chunk runs past the end of the file", false;
        const std::uint8_t* type = &file[pos + 4];
        const std::uint8_t* data = &file[pos + 8];
        // The checksum covers the type and the data but not the length field.
        if (crc32(crc32(0, type, 4), data, length) != be32(data + length))
            return error = "PNG chunk with a wrong checksum", false;
        if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
            h.width = be32(data), h.height = be32(data + 4);
            h.depth = data[8], h.colourType = data[9], h.interlace = data[12];
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            palette.assign(data, data + length);
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // The image data is one zlib stream that may be split over several IDAT chunks at any
            // byte, so the pieces are joined before inflating.
            compressed.insert(compressed.end(), data, data + length);
        } else if (std::memcmp(type, "pHYs", 4) == 0 && length >= 9 && data[8] == 1) {
            // Unit 1 means pixels per metre: 11811 * 0.0254 is about 300 dpi. Without this chunk
            // both values stay 0.
            dpiX = be32(data) * 0.0254, dpiY = be32(data + 4) * 0.0254;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
        }
        pos += 12 + length;
    }
    if (!pngLayoutAcceptable(h, compressed.size(), error)) return false;
    if (h.colourType == 3 && palette.size() < 3) return error = "PNG palette missing", false;

    const Pass* passes = h.interlace ? kAdam7 : kWhole;
    const int passCount = h.interlace ? 7 : 1;
    const auto expected = static_cast<std::size_t>(h.inflatedBytes());
    std::vector<std::uint8_t> pixels(expected);
    uLongf produced = static_cast<uLongf>(expected);
    // The buffer has exactly the size the header implies. A longer stream fails inside uncompress
    // and a shorter one fails the comparison with `expected`.
    if (uncompress(pixels.data(), &produced, compressed.data(), static_cast<uLong>(compressed.size())) !=
            Z_OK ||
        produced != expected)
        return error = "PNG image data could not be inflated", false;

    const int spp = h.samplesPerPixel();
    const int outChannels = h.outputChannels();
    raster.width = h.width, raster.height = h.height, raster.channels = outChannels;
    raster.samples.assign(static_cast<std::size_t>(h.width) * h.height * outChannels, 0);
    raster.dpiX = dpiX, raster.dpiY = dpiY;
    const unsigned maxValue = (1u << h.depth) - 1;
    // Filters work on whole bytes, so pixels smaller than a byte use a distance of 1; 16-bit RGB
    // uses 6.
    const std::size_t bpp = std::max<std::size_t>(1, static_cast<std::size_t>(spp) * h.depth / 8);

    std::uint8_t* cursor = pixels.data();
    for (int p = 0; p < passCount; ++p) {
        const Pass& pass = passes[p];
        if (pass.x0 >= h.width || pass.y0 >= h.height) continue;
        const std::uint32_t w = (h.width - pass.x0 + pass.dx - 1) / pass.dx;
        const std::uint32_t rows = (h.height - pass.y0 + pass.dy - 1) / pass.dy;
        const auto rowBytes = static_cast<std::size_t>(h.rowBytes(w));
        if (!unfilter(cursor, rows, rowBytes, bpp)) return error = "PNG filter type not understood", false;
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::uint8_t* row = cursor + r * (rowBytes + 1) + 1;
            const std::uint32_t y = pass.y0 + r * pass.dy;
            for (std::uint32_t c = 0; c < w; ++c) {
                const std::uint32_t x = pass.x0 + c * pass.dx;
                std::uint16_t* out =
                    &raster.samples[(static_cast<std::size_t>(y) * h.width + x) * outChannels];
                if (h.colourType == 3) {
                    const unsigned index = sampleAt(row, c, h.depth);
                    // The whole three-byte entry must exist: a 6-byte palette accepts index 1 (5 <
                    // 6) and refuses index 2.
                    if (3 * index + 2 >= palette.size())
                        return error = "PNG palette index out of range", false;
                    for (int k = 0; k < 3; ++k)
                        out[k] = static_cast<std::uint16_t>(palette[3 * index + k] * 257);
                    continue;
                }
                for (int k = 0; k < outChannels; ++k) {
                    // Stepping by spp while reading only outChannels samples passes over alpha.
                    const unsigned v = sampleAt(row, static_cast<std::size_t>(c) * spp + k, h.depth);
                    // Stretches the depth's range to 0..65535: a 4-bit 7 becomes 7 * 65535 / 15 =
                    // 30583. At 16 bits the product still fits in 32 unsigned bits.
                    out[k] = static_cast<std::uint16_t>(v * 65535u / maxValue);
                }
            }
        }
        // The next pass follows directly, and skipped passes took no bytes, so the cursor moves
        // only here.
        cursor += rows * (rowBytes + 1);
    }
    return true;
}

}  // namespace talvex
