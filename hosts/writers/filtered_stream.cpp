/*
 * Turns image rows into one zlib stream whose filtering and compression can run on several
 * threads. The caller's thread copies raw rows into a block; a full block goes to the pool, where
 * filterBlock() builds the filtered input and the priming dictionary before deflate runs. Finished
 * blocks return in submission order to writeBlock() on the caller's thread, so the checksum and
 * first-block flag need no lock. Call begin() first, then addRow() once per promised row, then
 * finish(); workers read begin()'s fields unlocked, so drain one stream before beginning another.
 */
#include "writers/filtered_stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "samples/sample_loops.h"

namespace quillon::host {

namespace {

constexpr std::size_t kWindow = 32768;

// PNG's "up" filter alone, with the per-row choice's signature.
unsigned upFilter(std::uint8_t* out, const std::uint8_t* row, const std::uint8_t* above, std::size_t n,
                  std::size_t) {
    sampleLoops().difference(out, row, above, n);
    // PNG's number for the "up" filter, which filterBlock() stores as the row's leading byte.
    return 2;
}

}  // namespace

FilteredStream::FilteredStream(const DeflateEncoding& encoding)
    : encoding_(encoding),
      pool_(encoding, DeflatePool::Form::raw, [this](DeflateBlock& block) { return filterBlock(block); }) {
    upOnly_ = encoding.upFilterOnly;
}

void FilteredStream::begin(std::size_t rowBytes, std::size_t pixelBytes, std::uint32_t rows) {
    rowBytes_ = rowBytes;
    pixelBytes_ = std::max<std::size_t>(pixelBytes, 1);
    // Rounds up so that whole filtered rows cover the window: with 2550-byte rows, (32768 + 2550)
    // / 2551 gives 13 rows, or 33163 bytes, where 12 would fall short.
    dictionaryRows_ = static_cast<std::uint32_t>((kWindow + rowBytes_) / (rowBytes_ + 1));
    zeros_.assign(rowBytes_, 0);
    rows_ = rows;
    rowsAdded_ = blockRows_ = 0;
    lead_.clear();
    filling_.reset();
    firstBlock_ = true;
    adler_ = 1;
    // A row longer than blockBytes still gets a block of its own.
    rowsPerBlock_ = std::max<std::size_t>(encoding_.blockBytes / (rowBytes_ + 1), 1);
}

bool FilteredStream::addRow(const std::uint8_t* row, const Output& output) {
    if (rowsAdded_ == rows_) return false;
    if (filling_ == nullptr) {
        filling_ = pool_.block(rowsPerBlock_ * (rowBytes_ + 1));
        DeflateBlock& block = *filling_;
        const std::size_t sourceBytes = lead_.size() + rowsPerBlock_ * rowBytes_;
        if (block.source.size() < sourceBytes) block.source.resize(sourceBytes);
        std::copy(lead_.begin(), lead_.end(), block.source.begin());
        block.sourceUsed = lead_.size();
        block.leadRows = static_cast<std::uint32_t>(lead_.size() / std::max<std::size_t>(rowBytes_, 1));
        blockRows_ = 0;
    }
    DeflateBlock& block = *filling_;
    if (rowBytes_ != 0) std::memcpy(block.source.data() + block.sourceUsed, row, rowBytes_);
    block.sourceUsed += rowBytes_;
    ++blockRows_;
    // Set before the block is submitted, because the worker reads it to choose between finishing
    // the stream and a sync flush.
    if (++rowsAdded_ == rows_) block.last = true;
    if (blockRows_ == rowsPerBlock_ || block.last) return submit(output);
    return true;
}

bool FilteredStream::finish(const Output& output) {
    return pool_.drain([&](const DeflateBlock& block) { return writeBlock(block, output); });
}

bool FilteredStream::filterBlock(DeflateBlock& block) const {
    FilterRow* const filterRow = upOnly_ ? &upFilter : sampleLoops().filterRow;
    const std::size_t stride = rowBytes_ + 1;
    const std::uint32_t sourceRows =
        static_cast<std::uint32_t>(block.sourceUsed / std::max<std::size_t>(rowBytes_, 1));
    const std::uint32_t dictionaryRows = std::min(block.leadRows, dictionaryRows_);
    const std::uint8_t* above = zeros_.data();
    std::uint32_t r = 0;
    // More lead rows than the dictionary needs means the first serves only as a predictor.
    // Otherwise the lead reaches back to the image's top, and the zero row is the right one above
    // it.
    if (block.leadRows > dictionaryRows)
        above = block.source.data(), r = 1;  // the row above the window's first
    block.dictionary.resize(dictionaryRows * stride);
    for (std::uint32_t k = 0; k < dictionaryRows; ++k, ++r) {
        const std::uint8_t* row = block.source.data() + r * rowBytes_;
        std::uint8_t* out = block.dictionary.data() + k * stride;
        out[0] = static_cast<std::uint8_t>(filterRow(out + 1, row, above, rowBytes_, pixelBytes_));
        above = row;
    }
    // Keeps the newest bytes, those nearest the block: of 33163, the first 395 go.
    if (block.dictionary.size() > kWindow)
        block.dictionary.erase(block.dictionary.begin(),
                               block.dictionary.end() - static_cast<std::ptrdiff_t>(kWindow));
    block.used = 0;
    // Here r has passed the lead rows and above is the last of them, so prediction runs on across
    // the block boundary.
    for (; r < sourceRows; ++r) {
        const std::uint8_t* row = block.source.data() + r * rowBytes_;
        std::uint8_t* out = block.input.data() + block.used;
        out[0] = static_cast<std::uint8_t>(filterRow(out + 1, row, above, rowBytes_, pixelBytes_));
        above = row;
        block.used += stride;
    }
    return true;
}

// Hands the filled block to a worker (or deflates it here when there is none) and writes what
// is done, waiting while too many blocks are under way.
bool FilteredStream::submit(const Output& output) {
    std::shared_ptr<DeflateBlock> block = std::move(filling_);
    filling_.reset();
    // The next block's lead: the rows its window covers and the one above them.
    const std::size_t keep = std::min<std::size_t>(block->sourceUsed, (dictionaryRows_ + 1) * rowBytes_);
    // Copied before the pool gets the block, which it may recycle during submit(). As sourceUsed
    // counts the old lead too, blocks shorter than the window still build up a full one.
    lead_.assign(block->source.begin() + static_cast<std::ptrdiff_t>(block->sourceUsed - keep),
                 block->source.begin() + static_cast<std::ptrdiff_t>(block->sourceUsed));
    return pool_.submit(std::move(block), [&](const DeflateBlock& done) { return writeBlock(done, output); });
}

// The zlib header goes before the first block, the combined Adler-32 after the last.
bool FilteredStream::writeBlock(const DeflateBlock& block, const Output& output) {
    const int level = pool_.level();
    std::uint8_t header[2] = {0x78, 0};
    const unsigned levelCode = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    header[1] = static_cast<std::uint8_t>(levelCode << 6);
    // Makes the two header bytes, read as a big-endian number, a multiple of 31 as zlib requires:
    // at level 1, 0x7800 leaves 30, so 1 is added, giving 0x7801.
    header[1] = static_cast<std::uint8_t>(header[1] + 31 - (header[0] * 256u + header[1]) % 31);
    // Combining depends on order and on the filtered length before deflate, not outputSize.
    adler_ = adler32_combine(adler_, block.adler, static_cast<z_off_t>(block.used));
    std::uint8_t trailer[4];
    putBig32(trailer, static_cast<std::uint32_t>(adler_));
    const StreamPiece pieces[3] = {{header, firstBlock_ ? sizeof header : 0},
                                   {block.output.data(), block.outputSize},
                                   {trailer, block.last ? sizeof trailer : 0}};
    firstBlock_ = false;
    return output(pieces, 3);
}

}  // namespace quillon::host
