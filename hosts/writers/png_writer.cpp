// PNG over zlib on every platform: the signature, IHDR, pHYs and sBIT, the rows filtered and
// deflated into IDAT chunks (FilteredStream: on worker threads while the scan goes on), IEND.
// Chunk CRCs come from zlib's crc32, which is the PNG CRC.
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/file_writes.h"
#include "samples/sample_loops.h"
#include "writers/filtered_stream.h"
#include "writers/image_writer.h"

namespace quillon::host {

namespace {

// Writes one image as a PNG, in file order and without seeking. open() puts out the signature and
// the chunks that must precede the image data, writeRow() turns each row into PNG's sample layout
// and hands it to the stream, and the stream gives compressed pieces back through output(), which
// wraps them in IDAT chunks. finish() checks the row count, drains the stream and adds IEND. The
// first error is kept in error_ and stops later rows. rowsWritten_ isn't set back by open(), so a
// writer serves a single image.
class PngWriter final : public ImageWriter {
public:
    explicit PngWriter(const DeflateEncoding& encoding) : stream_(encoding) {}
    bool open(std::FILE* file, const ImageInfo& info) override {
        info_ = info;
        file_ = file;
        if (file_ == nullptr) return fail("no file");
        static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        if (!writeAll(file_, signature, 8)) return failIo();

        std::uint8_t header[13];
        putBig32(header, info.width);
        putBig32(header + 4, info.height);
        header[8] = static_cast<std::uint8_t>(info.bitDepth);
        header[9] = info.channels == 3 ? 2 : 0;  // colour type: RGB or grey
        // Deflate, the standard filter set and no interlacing, all numbered 0.
        header[10] = header[11] = header[12] = 0;
        if (!chunk("IHDR", header, sizeof header)) return false;
        if (info.dpiX != 0 && info.dpiY != 0) {
            std::uint8_t phys[9];
            // Dots per inch to dots per metre, rounded to nearest: an inch is 254 tenths of a
            // millimetre and a metre 10000, so 300 dpi gives 3000127 / 254 = 11811.
            putBig32(phys, (info.dpiX * 10000u + 127u) / 254u);
            putBig32(phys + 4, (info.dpiY * 10000u + 127u) / 254u);
            phys[8] = 1;  // unit: metre
            if (!chunk("pHYs", phys, sizeof phys)) return false;
        }
        if (info.significantBits != 0) {
            std::uint8_t bits[3] = {static_cast<std::uint8_t>(info.significantBits),
                                    static_cast<std::uint8_t>(info.significantBits),
                                    static_cast<std::uint8_t>(info.significantBits)};
            // One byte per channel, so grey sends only the first of the three.
            if (!chunk("sBIT", bits, info.channels == 3 ? 3 : 1)) return false;
        }
        // The profile has to come before the first IDAT, which can't appear until rows are added.
        if (!profile_.empty() && !iccChunk()) return false;

        rowBytes_ = rowBytes(info);
        current_.assign(rowBytes_, 0);
        // The second argument is the bytes in a pixel: 3 for 8-bit RGB, 6 for 16-bit RGB, and 0
        // for bi-level, where the division rounds down.
        stream_.begin(rowBytes_, static_cast<std::size_t>(info.channels) * info.bitDepth / 8, info.height);
        return true;
    }

    bool writeRow(const std::uint8_t* row) override {
        if (file_ == nullptr || !error_.empty()) return false;
        if (rowsWritten_ == info_.height) return fail("more rows than the image has");
        // The row in PNG's layout: 16-bit samples big-endian, bi-level 0 = black with the
        // padding bits 0.
        const std::uint8_t* png = row;
        if (info_.bitDepth == 16) {
            sampleLoops().swap16(current_.data(), row, rowBytes_ / 2);
            png = current_.data();
        } else if (info_.bitDepth == 1) {
            for (std::size_t i = 0; i < rowBytes_; ++i) current_[i] = static_cast<std::uint8_t>(~row[i]);
            std::uint32_t tail = info_.width % 8;
            // Keeps the top tail bits of the last byte: at width 10 tail is 2, and 0xFF00 >> 2 has
            // the low byte 0xC0. A width divisible by 8 must skip this, as the mask would be 0 and
            // wipe eight real pixels.
            if (tail != 0) current_[rowBytes_ - 1] &= static_cast<std::uint8_t>(0xFF00u >> tail);
            png = current_.data();
        }
        ++rowsWritten_;
        return deflated(stream_.addRow(png, output()));
    }

    bool finish() override {
        bool ok = error_.empty() && file_ != nullptr && rowsWritten_ == info_.height;
        if (!ok && error_.empty())
            fail("the image has " + std::to_string(rowsWritten_) + " of its " + std::to_string(info_.height) +
                 " rows");
        // The order matters: the stream's remaining output becomes IDAT chunks before IEND closes
        // the file, and a failure at one step skips the rest.
        ok = ok && deflated(stream_.finish(output())) && chunk("IEND", nullptr, 0);
        if (ok && !flushAll(file_)) return failIo();
        return ok;
    }

private:
    bool deflated(bool ok) {
        if (!ok && error_.empty()) fail("zlib: deflate failed");
        return ok;
    }

    FilteredStream::Output output() {
        // All pieces of one call share a single IDAT, so they needn't be joined in memory first.
        return [this](const StreamPiece* pieces, int count) { return chunk("IDAT", pieces, count); };
    }

    // iCCP: a name, the compression method 0 and the profile deflated.
    bool iccChunk() {
        static const char name[] = "ICC profile";
        // The worst-case size goes in as the room available, and compress2 replaces it with the
        // size used. The chunk's length is therefore worked out from size and not from
        // data.size(), which stays at the upper bound.
        uLongf size = compressBound(static_cast<uLong>(profile_.size()));
        std::vector<std::uint8_t> data(sizeof name + 1 + size);
        std::copy(name, name + sizeof name, data.begin());  // with its terminating NUL
        data[sizeof name] = 0;
        if (compress2(data.data() + sizeof name + 1, &size, profile_.data(),
                      static_cast<uLong>(profile_.size()), Z_BEST_COMPRESSION) != Z_OK)
            return fail("zlib: cannot deflate the ICC profile");
        return chunk("iCCP", data.data(), sizeof name + 1 + size);
    }

    bool chunk(const char* type, const std::uint8_t* data, std::size_t size) {
        const StreamPiece piece{data, size};
        return chunk(type, &piece, 1);
    }

    // A chunk is its data length, four letters, the data and a CRC. The length comes first, so the
    // pieces are added up before anything is written.
    bool chunk(const char* type, const StreamPiece* pieces, int count) {
        std::size_t size = 0;
        for (int i = 0; i < count; ++i) size += pieces[i].size;
        std::uint8_t head[8];
        putBig32(head, static_cast<std::uint32_t>(size));
        for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<std::uint8_t>(type[i]);
        // The CRC covers the type and the data but not the length, so it starts at head + 4.
        uLong crc = crc32(0L, head + 4, 4);
        if (!writeAll(file_, head, 8)) return failIo();
        for (int i = 0; i < count; ++i) {
            // For IEND the data pointer is null, and crc32 given a null buffer returns its
            // starting value, which would lose the CRC of the type.
            if (pieces[i].size == 0) continue;
            crc = crc32(crc, pieces[i].data, static_cast<uInt>(pieces[i].size));
            if (!writeAll(file_, pieces[i].data, pieces[i].size)) return failIo();
        }
        std::uint8_t tail[4];
        putBig32(tail, static_cast<std::uint32_t>(crc));
        if (!writeAll(file_, tail, 4)) return failIo();
        return true;
    }

    ImageInfo info_;
    std::FILE* file_ = nullptr;
    std::size_t rowBytes_ = 0;
    std::uint32_t rowsWritten_ = 0;
    // The converted copy of a 16-bit or bi-level row; 8-bit rows go to the stream straight from
    // the caller.
    std::vector<std::uint8_t> current_;
    FilteredStream stream_;
};

}  // namespace

std::unique_ptr<ImageWriter> makePngWriter(const DeflateEncoding& encoding) {
    return std::make_unique<PngWriter>(encoding);
}

}  // namespace quillon::host
