// Image rows filtered as PNG filters them (a filter byte, then the row less its predictor; the
// filter chosen per row, sampleLoops().filterRow) and deflated into one zlib stream, handed
// out piece by piece in order. PNG puts the pieces in IDAT chunks; PDF writes them as an
// image's FlateDecode stream with the PNG predictors. Rows are gathered into blocks of about
// DeflateEncoding::blockBytes, and a DeflatePool's workers filter and deflate the blocks while
// the rows keep coming. Each block is deflated primed with the 32 KiB of the stream before it,
// which its worker filters again from the rows before the block, and ends on a byte boundary
// (a sync flush); the last one finishes the stream, and the blocks' Adler-32 sums are combined.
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
    // On a worker: the block's rows filtered into its input, its lead rows into its dictionary.
    bool filterBlock(DeflateBlock& block) const;

    // Set by begin(), read by the workers while the stream's blocks are under way.
    std::size_t rowBytes_ = 0, pixelBytes_ = 1;
    bool upOnly_ = false;
    std::uint32_t dictionaryRows_ = 0;  // rows whose filtered bytes cover the 32 KiB window
    std::vector<std::uint8_t> zeros_;   // the row above the first

    DeflateEncoding encoding_;
    DeflatePool pool_;
    std::size_t rowsPerBlock_ = 0;
    std::uint32_t rows_ = 0, rowsAdded_ = 0, blockRows_ = 0;
    std::vector<std::uint8_t> lead_;  // the last rows before the next block, at most dictionaryRows_ + 1
    std::shared_ptr<DeflateBlock> filling_;
    bool firstBlock_ = true;
    unsigned long adler_ = 1;
};

}  // namespace quillon::host
