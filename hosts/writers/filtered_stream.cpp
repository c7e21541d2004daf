#include "writers/filtered_stream.h"

#include <zlib.h>

#include <algorithm>

#include "samples/sample_loops.h"

namespace quillon::host {

namespace {

constexpr std::size_t kWindow = 32768;
constexpr std::uint8_t kFilterUp = 2;

}  // namespace

FilteredStream::FilteredStream(const DeflateEncoding& encoding)
    : encoding_(encoding), pool_(encoding.level, DeflatePool::Form::raw, encoding.workers) {}

void FilteredStream::begin(std::size_t rowBytes, std::size_t pixelBytes, std::uint32_t rows) {
    rowBytes_ = rowBytes;
    pixelBytes_ = std::max<std::size_t>(pixelBytes, 1);
    rows_ = rows;
    rowsAdded_ = 0;
    previous_.assign(rowBytes_, 0);  // the row above the first counts as zeros
    window_.clear();
    filling_.reset();
    firstBlock_ = true;
    adler_ = 1;
    blockBytes_ = std::max(encoding_.blockBytes, rowBytes_ + 1) / (rowBytes_ + 1) * (rowBytes_ + 1);
}

bool FilteredStream::addRow(const std::uint8_t* row, const Output& output) {
    if (rowsAdded_ == rows_) return false;
    if (filling_ == nullptr) filling_ = pool_.block(blockBytes_);
    DeflateBlock& block = *filling_;
    std::uint8_t* out = block.input.data() + block.used;
    out[0] = kFilterUp;
    sampleLoops().difference(out + 1, row, previous_.data(), rowBytes_);
    std::copy(row, row + rowBytes_, previous_.begin());
    block.used += rowBytes_ + 1;
    if (++rowsAdded_ == rows_) block.last = true;
    if (block.used == blockBytes_ || block.last) return submit(output);
    return true;
}

bool FilteredStream::finish(const Output& output) {
    return pool_.drain([&](const DeflateBlock& block) { return writeBlock(block, output); });
}

// Hands the filled block to a worker (or deflates it here when there is none) and writes what
// is done, waiting while too many blocks are under way.
bool FilteredStream::submit(const Output& output) {
    std::shared_ptr<DeflateBlock> block = std::move(filling_);
    filling_.reset();
    block->dictionary = window_;
    const std::size_t keep = std::min(kWindow, block->used);
    const auto end = block->input.begin() + static_cast<std::ptrdiff_t>(block->used);
    if (keep == kWindow) {
        window_.assign(end - static_cast<std::ptrdiff_t>(keep), end);
    } else {
        window_.insert(window_.end(), end - static_cast<std::ptrdiff_t>(keep), end);
        if (window_.size() > kWindow)
            window_.erase(window_.begin(), window_.end() - static_cast<std::ptrdiff_t>(kWindow));
    }
    return pool_.submit(std::move(block), [&](const DeflateBlock& done) { return writeBlock(done, output); });
}

// The zlib header goes before the first block, the combined Adler-32 after the last.
bool FilteredStream::writeBlock(const DeflateBlock& block, const Output& output) {
    const int level = pool_.level();
    std::uint8_t header[2] = {0x78, 0};
    const unsigned levelCode = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    header[1] = static_cast<std::uint8_t>(levelCode << 6);
    header[1] = static_cast<std::uint8_t>(header[1] + 31 - (header[0] * 256u + header[1]) % 31);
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
