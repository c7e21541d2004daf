// Image rows filtered as PNG filters them (a filter byte, then the row less its predictor) and
// deflated on a DeflatePool's threads into one zlib stream, handed out piece by piece in order.
// PNG puts the pieces in IDAT chunks; PDF writes them as an image's FlateDecode stream with
// the PNG predictors. Rows are gathered into blocks of about DeflateEncoding::blockBytes;
// each block is deflated primed with the 32 KiB before it and ends on a byte boundary (a sync
// flush), the last one finishes the stream, and the blocks' Adler-32 sums are combined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "writers/deflate_pool.h"
#include "writers/image_writer.h"

namespace quillon::host {

inline void putBig32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

struct StreamPiece {
    const std::uint8_t* data;
    std::size_t size;
};

class FilteredStream {
public:
    // The stream's next bytes, `count` pieces one after another (some may be empty); false
    // stops the stream.
    using Output = std::function<bool(const StreamPiece* pieces, int count)>;

    explicit FilteredStream(const DeflateEncoding& encoding);

    // A new stream of `rows` rows of `rowBytes` bytes, `pixelBytes` to a pixel (at least 1).
    void begin(std::size_t rowBytes, std::size_t pixelBytes, std::uint32_t rows);
    // One row, already in the format's byte order. The last row finishes the stream.
    bool addRow(const std::uint8_t* row, const Output& output);
    // Waits for every block and hands the rest of the stream to `output`.
    bool finish(const Output& output);

private:
    bool submit(const Output& output);
    bool writeBlock(const DeflateBlock& block, const Output& output);

    DeflateEncoding encoding_;
    DeflatePool pool_;
    std::size_t rowBytes_ = 0, pixelBytes_ = 1, blockBytes_ = 0;
    std::uint32_t rows_ = 0, rowsAdded_ = 0;
    std::vector<std::uint8_t> previous_, window_;
    std::shared_ptr<DeflateBlock> filling_;
    bool firstBlock_ = true;
    unsigned long adler_ = 1;
};

}  // namespace quillon::host
