// A small PNG writer over zlib for the Windows build, where no libpng is packaged: the
// signature, IHDR, pHYs and sBIT, the rows deflated into IDAT chunks (filter type 0 on
// every row), IEND. Chunk CRCs come from zlib's crc32, which is the PNG CRC.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "image_writer.h"

namespace quillon::tool {

namespace {

// Largest IDAT payload: compressed bytes collect up to this size before they go out as one chunk.
constexpr std::size_t kIdatBytes = 1u << 16;

// PNG stores its integers high byte first: 11811, which is 0x2E23, becomes 00 00 2E 23.
void putBig32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

class ZlibPngWriter final : public ImageWriter {
public:
    ~ZlibPngWriter() override {
        // Covers a writer dropped without finish; after finish both tests are false.
        if (streamOpen_) deflateEnd(&stream_);
        if (file_ != nullptr) std::fclose(file_);
    }

    bool open(const std::string& path, const ImageInfo& info) override {
        info_ = info;
        file_ = std::fopen(path.c_str(), "wb");
        if (file_ == nullptr) return fail("cannot create " + path);
        static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        if (std::fwrite(signature, 1, 8, file_) != 8) return fail("write failed");

        std::uint8_t header[13];
        putBig32(header, info.width);
        putBig32(header + 4, info.height);
        header[8] = static_cast<std::uint8_t>(info.bitDepth);
        header[9] = info.channels == 3 ? 2 : 0;  // colour type: RGB or grey
        header[10] = header[11] = header[12] = 0;
        // IHDR has to be the first chunk, and pHYs and sBIT have to stand before the first IDAT,
        // so all three are written here, before any row is compressed.
        if (!chunk("IHDR", header, sizeof header)) return false;
        if (info.dpi != 0) {
            std::uint8_t phys[9];
            std::uint32_t perMetre = (info.dpi * 10000u + 127u) / 254u;
            putBig32(phys, perMetre);
            putBig32(phys + 4, perMetre);
            phys[8] = 1;  // unit: metre
            if (!chunk("pHYs", phys, sizeof phys)) return false;
        }
        if (info.significantBits != 0) {
            std::uint8_t bits[3] = {static_cast<std::uint8_t>(info.significantBits),
                                    static_cast<std::uint8_t>(info.significantBits),
                                    static_cast<std::uint8_t>(info.significantBits)};
            if (!chunk("sBIT", bits, info.channels == 3 ? 3 : 1)) return false;
        }

        if (deflateInit(&stream_, Z_DEFAULT_COMPRESSION) != Z_OK) return fail("zlib: cannot start deflate");
        streamOpen_ = true;
        // One byte more than the samples, for the filter type that starts each row.
        row_.resize(rowBytes(info) + 1);
        idat_.resize(kIdatBytes);
        stream_.next_out = idat_.data();
        stream_.avail_out = static_cast<uInt>(idat_.size());
        return true;
    }

    bool writeRow(const std::uint8_t* row) override {
        std::size_t bytes = rowBytes(info_);
        row_[0] = 0;  // filter type None
        std::uint8_t* out = row_.data() + 1;
        if (info_.bitDepth == 16) {
            for (std::size_t i = 0; i + 1 < bytes; i += 2) {
                // Samples arrive low byte first and PNG wants the high byte first: 34 12 becomes
                // 12 34.
                out[i] = row[i + 1];
                out[i + 1] = row[i];
            }
        } else if (info_.bitDepth == 1) {
            for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(~row[i]);
            std::uint32_t tail = info_.width % 8;
            // The inversion also turned the unused bits of the last byte. With a width of 10, tail
            // is 2 and the mask's low byte is 0xC0, which keeps the two pixels in the top bits.
            if (tail != 0) out[bytes - 1] &= static_cast<std::uint8_t>(0xFF00u >> tail);  // padding stays 0
        } else {
            std::copy(row, row + bytes, out);
        }
        return deflateSome(row_.data(), row_.size(), Z_NO_FLUSH);
    }

    bool finish() override {
        // The stream's last bytes usually fill only part of idat_, so flushIdat sends them before
        // IEND. If they ended on a full buffer, deflateSome has already sent it and flushIdat
        // writes nothing.
        bool ok =
            error_.empty() && deflateSome(nullptr, 0, Z_FINISH) && flushIdat() && chunk("IEND", nullptr, 0);
        if (streamOpen_) deflateEnd(&stream_);
        streamOpen_ = false;
        int closed = std::fclose(file_);
        file_ = nullptr;
        if (ok && closed != 0) return fail("write failed");
        return ok;
    }

private:
    bool deflateSome(const std::uint8_t* data, std::size_t size, int flush) {
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = static_cast<uInt>(size);
        for (;;) {
            int result = deflate(&stream_, flush);
            if (result == Z_STREAM_ERROR) return fail("zlib: deflate failed");
            if (stream_.avail_out == 0 && !flushIdat()) return false;
            // Without a flush the call is done when the input is used up and output room is left;
            // Z_FINISH must be repeated until zlib reports the end of the stream.
            if (flush == Z_FINISH ? result == Z_STREAM_END : stream_.avail_in == 0 && stream_.avail_out != 0)
                return true;
        }
    }

    bool flushIdat() {
        // avail_out counts the free bytes: with 1000 left, 64536 are ready. An empty buffer makes
        // no chunk, and zlib is pointed back at the start of idat_ either way.
        std::size_t used = idat_.size() - stream_.avail_out;
        if (used != 0 && !chunk("IDAT", idat_.data(), used)) return false;
        stream_.next_out = idat_.data();
        stream_.avail_out = static_cast<uInt>(idat_.size());
        return true;
    }

    // The length field counts the data alone, while the CRC covers type and data.
    bool chunk(const char* type, const std::uint8_t* data, std::size_t size) {
        std::uint8_t head[8];
        putBig32(head, static_cast<std::uint32_t>(size));
        for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<std::uint8_t>(type[i]);
        uLong crc = crc32(0L, head + 4, 4);
        // crc32 given a null buffer returns its start value, which would lose the CRC of the type,
        // so IEND, which has no data, skips this call.
        if (size != 0) crc = crc32(crc, data, static_cast<uInt>(size));
        std::uint8_t tail[4];
        putBig32(tail, static_cast<std::uint32_t>(crc));
        if (std::fwrite(head, 1, 8, file_) != 8 || (size != 0 && std::fwrite(data, 1, size, file_) != size) ||
            std::fwrite(tail, 1, 4, file_) != 4)
            return fail("write failed");
        return true;
    }

    ImageInfo info_;
    std::FILE* file_ = nullptr;
    z_stream stream_{};
    bool streamOpen_ = false;
    std::vector<std::uint8_t> row_;
    std::vector<std::uint8_t> idat_;
};

}  // namespace

std::unique_ptr<ImageWriter> makeZlibPngWriter() { return std::make_unique<ZlibPngWriter>(); }

}  // namespace quillon::tool
