// The PNG reader of both builds, over zlib. It decides every file as libpng 1.6 does when an
// application reads the header and then the image (png_read_info, png_read_image, with libpng's
// default limits and its benign errors taken as warnings), down to how it feeds zlib, so that
// a damaged or unusual file gets the same verdict and the same image; docs/decisions.md lists
// the rules.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "image_file.h"

namespace talvex {

namespace {

// libpng's default user limits on width and height.
constexpr std::uint32_t kMaxSide = 1000000;
// libpng reads IDAT data in pieces of at most this many bytes (PNG_IDAT_READ_SIZE), and
// checks for the end of the stream in blocks of this many (PNG_INFLATE_BUF_SIZE).
constexpr std::uint32_t kIdatPiece = 8192;
constexpr std::size_t kCheckBlock = 1024;
// Deflate makes at most about 1032 bytes of each byte it reads.
constexpr std::uint64_t kMaxInflateRatio = 1032;
// The resolution a pHYs chunk may give, as document-dpi may.
constexpr double kMinDpi = 1, kMaxDpi = 20000;

std::uint32_t be32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

bool isType(const std::uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

bool letter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The ancillary chunks libpng knows; each of them before IHDR is an error there.
bool knownAncillary(const std::uint8_t* type) {
    static const char* const kKnown[] = {"bKGD", "cHRM", "eXIf", "gAMA", "hIST", "iCCP",
                                         "iTXt", "oFFs", "pCAL", "pHYs", "sBIT", "sCAL",
                                         "sPLT", "sRGB", "tEXt", "tIME", "tRNS", "zTXt"};
    for (const char* name : kKnown)
        if (isType(type, name)) return true;
    return false;
}

struct Pass {
    std::uint32_t x0, y0, dx, dy;
};
constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr Pass kWhole[1] = {{0, 0, 1, 1}};

// One chunk as the file holds it, its extent checked.
struct Chunk {
    std::uint32_t length = 0;
    const std::uint8_t* type = nullptr;
    const std::uint8_t* data = nullptr;
    bool crcOk = false;
    bool critical() const { return (type[0] & 0x20) == 0; }
};

class ChunkWalk {
public:
    explicit ChunkWalk(const std::vector<std::uint8_t>& file) : file_(file) {}

    // The next chunk, or false with the reason libpng would stop with.
    bool next(Chunk& chunk, std::string& error) {
        if (file_.size() - pos_ < 8) return error = "PNG file is cut short", false;
        chunk.length = be32(&file_[pos_]);
        chunk.type = &file_[pos_ + 4];
        if (chunk.length > 0x7FFFFFFFu) return error = "PNG chunk length out of range", false;
        if (!std::all_of(chunk.type, chunk.type + 4, letter))
            return error = "PNG chunk type not understood", false;
        if (file_.size() - pos_ - 8 < std::uint64_t{chunk.length} + 4)
            return error = "PNG file is cut short", false;
        chunk.data = chunk.type + 4;
        const auto crc = static_cast<std::uint32_t>(crc32(crc32(0, chunk.type, 4), chunk.data, chunk.length));
        chunk.crcOk = crc == be32(chunk.data + chunk.length);
        pos_ += 12 + std::size_t{chunk.length};
        return true;
    }

private:
    const std::vector<std::uint8_t>& file_;
    std::size_t pos_ = 8;
};

// The image data as libpng inflates it: the IDAT chunks from the first one on, as long as
// they follow one another, fed to zlib in pieces of at most kIdatPiece bytes.
class IdatStream {
public:
    IdatStream(ChunkWalk& walk, const Chunk& first) : walk_(walk), chunk_(first) {
        zs_.zalloc = nullptr, zs_.zfree = nullptr, zs_.opaque = nullptr;
        zs_.next_in = nullptr, zs_.avail_in = 0;
    }
    ~IdatStream() {
        if (open_) inflateEnd(&zs_);
    }
    IdatStream(const IdatStream&) = delete;
    IdatStream& operator=(const IdatStream&) = delete;

    bool start(std::string& error) {
        if (!chunk_.crcOk) return error = "PNG chunk with a wrong checksum", false;
        // Window size from the stream's own header, as libpng asks zlib.
        if (inflateInit2(&zs_, 0) != Z_OK) return error = "PNG image data could not be inflated", false;
        open_ = true;
        return true;
    }

    // One row, filter byte included; a failure here refuses the file.
    bool readRow(std::uint8_t* row, std::size_t bytes, std::string& error) {
        zs_.next_out = row;
        std::size_t left = bytes;
        while (left > 0) {
            if (ended_) return error = "PNG image data ends before the image", false;
            if (zs_.avail_in == 0 && !feed(error)) return false;
            zs_.avail_out = static_cast<uInt>(left);
            const int result = inflate(&zs_, Z_NO_FLUSH);
            left = zs_.avail_out;
            zs_.avail_out = 0;
            if (result == Z_STREAM_END) {
                ended_ = true;
                continue;
            }
            if (result != Z_OK) return error = "PNG image data could not be inflated", false;
        }
        return true;
    }

    // After the last row libpng reads on to the stream's end: what it finds there is only a
    // warning (extra data, a damaged end), except running out of IDAT chunks first.
    bool finish(std::string& error) {
        std::array<std::uint8_t, kCheckBlock> scratch;
        std::size_t extra = 0;
        while (!ended_) {
            if (zs_.avail_in == 0 && !feed(error)) return false;
            zs_.next_out = scratch.data();
            zs_.avail_out = static_cast<uInt>(scratch.size());
            const int result = inflate(&zs_, Z_NO_FLUSH);
            extra += scratch.size() - zs_.avail_out;
            zs_.avail_out = 0;
            if (result == Z_STREAM_END) break;
            if (result != Z_OK || extra == 0) break;
        }
        return true;
    }

private:
    bool feed(std::string& error) {
        while (chunkLeft_ == 0) {
            if (used_) {
                if (!walk_.next(chunk_, error)) return false;
                if (!isType(chunk_.type, "IDAT"))
                    return error = "PNG image data ends before the image", false;
                if (!chunk_.crcOk) return error = "PNG chunk with a wrong checksum", false;
            }
            used_ = true;
            chunkData_ = chunk_.data;
            chunkLeft_ = chunk_.length;
        }
        const std::uint32_t piece = std::min(chunkLeft_, kIdatPiece);
        zs_.next_in = const_cast<Bytef*>(chunkData_);
        zs_.avail_in = piece;
        chunkData_ += piece;
        chunkLeft_ -= piece;
        return true;
    }

    ChunkWalk& walk_;
    Chunk chunk_;
    bool used_ = false;
    const std::uint8_t* chunkData_ = nullptr;
    std::uint32_t chunkLeft_ = 0;
    z_stream zs_{};
    bool open_ = false;
    bool ended_ = false;
};

int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p,
              pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Undoes the row's filter against the row before; false for a filter type above 4.
bool unfilter(std::uint8_t* row, const std::uint8_t* prior, std::size_t rowBytes, std::size_t bpp) {
    const int type = row[0];
    std::uint8_t* px = row + 1;
    if (type > 4) return false;
    for (std::size_t i = 0; i < rowBytes; ++i) {
        const int a = i >= bpp ? px[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0;
        switch (type) {
            case 1:
                px[i] = static_cast<std::uint8_t>(px[i] + a);
                break;
            case 2:
                px[i] = static_cast<std::uint8_t>(px[i] + b);
                break;
            case 3:
                px[i] = static_cast<std::uint8_t>(px[i] + ((a + b) >> 1));
                break;
            case 4:
                px[i] = static_cast<std::uint8_t>(px[i] + paeth(a, b, c));
                break;
            default:
                break;
        }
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
            const std::size_t bit = index * depth;
            const int shift = 8 - depth - static_cast<int>(bit % 8);
            return (row[bit / 8] >> shift) & ((1u << depth) - 1);
        }
    }
}

bool validHeader(const PngLayout& h, int compression, int filter) {
    const bool power = h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8;
    const bool depthOk =
        (h.colourType == 0 && (power || h.depth == 16)) || (h.colourType == 3 && power) ||
        ((h.colourType == 2 || h.colourType == 4 || h.colourType == 6) && (h.depth == 8 || h.depth == 16));
    return h.width >= 1 && h.width <= kMaxSide && h.height >= 1 && h.height <= kMaxSide && depthOk &&
           compression == 0 && filter == 0 && h.interlace <= 1;
}

// What the chunks before the image data said.
struct Header {
    PngLayout layout;
    bool haveHeader = false, havePalette = false, haveResolution = false;
    std::array<std::uint8_t, 3 * 256> palette{};  // libpng's palette: 256 entries, unset ones black
    double dpiX = 0, dpiY = 0;
};

// One chunk before the first IDAT, as png_read_info takes it.
bool takeChunk(const Chunk& c, Header& h, std::string& error) {
    if (isType(c.type, "IHDR")) {
        if (h.haveHeader) return error = "PNG header given twice", false;
        if (c.length != 13 || !c.crcOk) return error = "PNG header not understood", false;
        h.layout.width = be32(c.data), h.layout.height = be32(c.data + 4);
        h.layout.depth = c.data[8], h.layout.colourType = c.data[9], h.layout.interlace = c.data[12];
        if ((h.layout.width | h.layout.height) > 0x7FFFFFFFu ||
            !validHeader(h.layout, c.data[10], c.data[11]))
            return error = "PNG header not understood", false;
        h.haveHeader = true;
        return true;
    }
    if (isType(c.type, "IEND")) return error = "PNG file ends before its image data", false;
    if (isType(c.type, "PLTE")) {
        if (!h.haveHeader) return error = "PNG chunk before the header", false;
        if (h.havePalette) return error = "PNG palette given twice", false;
        h.havePalette = true;  // also one that is then ignored: a second is refused all the same
        if (!c.crcOk) return error = "PNG chunk with a wrong checksum", false;
        const bool indexed = h.layout.colourType == 3;
        if ((h.layout.colourType & 2) == 0) return true;  // a grey image's palette is ignored
        if (c.length > 3 * 256 || c.length % 3 != 0) {
            if (indexed) return error = "PNG palette not understood", false;
            return true;  // only a suggestion in a colour image
        }
        if (c.length == 0) return error = "PNG palette not understood", false;
        const std::uint32_t entries =
            std::min<std::uint32_t>(c.length / 3, indexed ? 1u << h.layout.depth : 256);
        if (indexed) std::memcpy(h.palette.data(), c.data, 3 * std::size_t{entries});
        return true;
    }
    if (knownAncillary(c.type)) {
        if (!h.haveHeader) return error = "PNG chunk before the header", false;
        // Damaged, repeated or malformed ancillary chunks are only warnings: the chunk is skipped.
        if (!c.crcOk || !isType(c.type, "pHYs") || h.haveResolution || c.length != 9) return true;
        h.haveResolution = true;
        const double x = be32(c.data) * 0.0254, y = be32(c.data + 4) * 0.0254;
        if (c.data[8] == 1 && x >= kMinDpi && x <= kMaxDpi && y >= kMinDpi && y <= kMaxDpi)
            h.dpiX = x, h.dpiY = y;
        return true;
    }
    if (c.critical()) return error = "PNG file needs a chunk the emulator does not know", false;
    return true;  // an unknown ancillary chunk, wherever it stands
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

int PngLayout::outputChannels() const {
    return colourType == 2 || colourType == 3 || colourType == 6 ? 3 : 1;
}

std::uint64_t PngLayout::rowBytes(std::uint32_t pixels) const {
    return (static_cast<std::uint64_t>(pixels) * samplesPerPixel() * depth + 7) / 8;
}

std::uint64_t PngLayout::inflatedBytes() const {
    const Pass* passes = interlace ? kAdam7 : kWhole;
    const int passCount = interlace ? 7 : 1;
    std::uint64_t total = 0;
    for (int p = 0; p < passCount; ++p) {
        if (passes[p].x0 >= width || passes[p].y0 >= height) continue;
        const std::uint64_t w = (width - passes[p].x0 + passes[p].dx - 1) / passes[p].dx;
        const std::uint64_t rows = (height - passes[p].y0 + passes[p].dy - 1) / passes[p].dy;
        total += rows * (rowBytes(static_cast<std::uint32_t>(w)) + 1);
    }
    return total;
}

bool pngLayoutAcceptable(const PngLayout& h, std::uint64_t compressedBytes, std::string& error) {
    if (!validHeader(h, 0, 0)) return error = "PNG header not understood", false;
    const std::uint64_t pixels = static_cast<std::uint64_t>(h.width) * h.height;
    const std::string size = std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels";
    if (pixels * h.outputChannels() * 2 > kMaxDocumentImageBytes || h.inflatedBytes() > kMaxPngInflatedBytes)
        return error = "PNG image of " + size + " is larger than the emulator takes (" +
                       std::to_string(kMaxDocumentImageBytes >> 20) + " MiB decoded)",
               false;
    if (h.inflatedBytes() > compressedBytes * kMaxInflateRatio + kMaxInflateRatio)
        return error = "PNG file is cut short: its " + std::to_string(compressedBytes) +
                       " bytes of image data cannot hold " + size,
               false;
    return true;
}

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

bool decodePng(const std::vector<std::uint8_t>& file, Raster& raster, std::string& error) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0)
        return error = "not a PNG file", false;
    ChunkWalk walk(file);
    Header h;
    Chunk chunk;
    for (;;) {
        if (!walk.next(chunk, error)) return false;
        if (isType(chunk.type, "IDAT")) break;
        if (!takeChunk(chunk, h, error)) return false;
    }
    if (!h.haveHeader) return error = "PNG image data before the header", false;
    if (h.layout.colourType == 3 && !h.havePalette) return error = "PNG palette missing", false;
    if (!pngLayoutAcceptable(h.layout, pngCompressedBytes(file), error)) return false;

    IdatStream stream(walk, chunk);
    if (!stream.start(error)) return false;
    const PngLayout& layout = h.layout;
    const Pass* passes = layout.interlace ? kAdam7 : kWhole;
    const int passCount = layout.interlace ? 7 : 1;
    const int spp = layout.samplesPerPixel();
    const int outChannels = layout.outputChannels();
    raster.width = layout.width, raster.height = layout.height, raster.channels = outChannels;
    raster.samples.assign(static_cast<std::size_t>(layout.width) * layout.height * outChannels, 0);
    raster.dpiX = h.dpiX, raster.dpiY = h.dpiY;
    const unsigned maxValue = (1u << layout.depth) - 1;
    const std::size_t bpp = std::max<std::size_t>(1, static_cast<std::size_t>(spp) * layout.depth / 8);
    const auto widest = static_cast<std::size_t>(layout.rowBytes(layout.width));
    std::vector<std::uint8_t> row(widest + 1), prior(widest + 1);

    for (int p = 0; p < passCount; ++p) {
        const Pass& pass = passes[p];
        if (pass.x0 >= layout.width || pass.y0 >= layout.height) continue;
        const std::uint32_t w = (layout.width - pass.x0 + pass.dx - 1) / pass.dx;
        const std::uint32_t rows = (layout.height - pass.y0 + pass.dy - 1) / pass.dy;
        const auto rowBytes = static_cast<std::size_t>(layout.rowBytes(w));
        std::fill(prior.begin(), prior.end(), 0);
        for (std::uint32_t r = 0; r < rows; ++r) {
            if (!stream.readRow(row.data(), rowBytes + 1, error)) return false;
            if (!unfilter(row.data(), prior.data() + 1, rowBytes, bpp))
                return error = "PNG filter type not understood", false;
            const std::uint8_t* px = row.data() + 1;
            const std::uint32_t y = pass.y0 + r * pass.dy;
            for (std::uint32_t c = 0; c < w; ++c) {
                const std::uint32_t x = pass.x0 + c * pass.dx;
                std::uint16_t* out =
                    &raster.samples[(static_cast<std::size_t>(y) * layout.width + x) * outChannels];
                if (layout.colourType == 3) {
                    const unsigned index = sampleAt(px, c, layout.depth);
                    for (int k = 0; k < 3; ++k)
                        out[k] = static_cast<std::uint16_t>(h.palette[3 * index + k] * 257);
                    continue;
                }
                for (int k = 0; k < outChannels; ++k) {
                    const unsigned v = sampleAt(px, static_cast<std::size_t>(c) * spp + k, layout.depth);
                    out[k] = static_cast<std::uint16_t>(v * 65535u / maxValue);
                }
            }
            std::swap(row, prior);
        }
    }
    return stream.finish(error);
}

}  // namespace talvex
