// PNG over zlib on every platform: the signature, IHDR, pHYs and sBIT, the rows filtered and
// deflated into IDAT chunks, IEND. Rows are filtered ("up") on the caller's thread into blocks
// of about a megabyte; worker threads deflate the blocks at the same time as the scan goes on,
// each primed with the last 32 KiB before it, and the blocks' raw deflate data are joined into
// one zlib stream (each ends on a byte boundary by a sync flush, the last one finishes it; the
// Adler-32 sums are combined). Chunk CRCs come from zlib's crc32, which is the PNG CRC.
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "image_writer.h"
#include "output_file.h"
#include "sample_loops.h"

namespace quillon::tool {

namespace {

constexpr std::size_t kWindow = 32768;
constexpr std::uint8_t kFilterUp = 2;

void putBig32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

// One block of filtered rows and what deflate made of it.
struct Block {
    std::vector<std::uint8_t> input;
    std::size_t used = 0;
    std::vector<std::uint8_t> dictionary;  // the stream's last bytes before this block
    bool last = false;
    std::vector<std::uint8_t> output;
    uLong adler = 1;
    bool done = false;
    bool ok = false;
};

void deflateBlock(Block& block, int level) {
    z_stream stream{};
    block.ok = false;
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    bool ok =
        block.dictionary.empty() || deflateSetDictionary(&stream, block.dictionary.data(),
                                                         static_cast<uInt>(block.dictionary.size())) == Z_OK;
    block.output.resize(deflateBound(&stream, static_cast<uLong>(block.used)) + 64);
    stream.next_in = block.input.data();
    stream.avail_in = static_cast<uInt>(block.used);
    std::size_t written = 0;
    const int flush = block.last ? Z_FINISH : Z_SYNC_FLUSH;
    while (ok) {
        if (written == block.output.size()) block.output.resize(block.output.size() * 2);
        stream.next_out = block.output.data() + written;
        stream.avail_out = static_cast<uInt>(block.output.size() - written);
        const int result = deflate(&stream, flush);
        written = block.output.size() - stream.avail_out;
        if (result == Z_STREAM_ERROR) ok = false;
        if (block.last ? result == Z_STREAM_END : stream.avail_in == 0 && stream.avail_out != 0) break;
    }
    deflateEnd(&stream);
    block.output.resize(written);
    block.adler = adler32(1L, block.input.data(), static_cast<uInt>(block.used));
    block.ok = ok;
}

class PngWriter final : public ImageWriter {
public:
    explicit PngWriter(const PngEncoding& encoding) : encoding_(encoding) {
        encoding_.level = std::clamp(encoding_.level, 0, 9);
    }

    ~PngWriter() override { stopWorkers(); }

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
        header[10] = header[11] = header[12] = 0;
        if (!chunk("IHDR", header, sizeof header)) return false;
        if (info.dpiX != 0 && info.dpiY != 0) {
            std::uint8_t phys[9];
            putBig32(phys, (info.dpiX * 10000u + 127u) / 254u);
            putBig32(phys + 4, (info.dpiY * 10000u + 127u) / 254u);
            phys[8] = 1;  // unit: metre
            if (!chunk("pHYs", phys, sizeof phys)) return false;
        }
        if (info.significantBits != 0) {
            std::uint8_t bits[3] = {static_cast<std::uint8_t>(info.significantBits),
                                    static_cast<std::uint8_t>(info.significantBits),
                                    static_cast<std::uint8_t>(info.significantBits)};
            if (!chunk("sBIT", bits, info.channels == 3 ? 3 : 1)) return false;
        }

        rowBytes_ = rowBytes(info);
        current_.assign(rowBytes_, 0);
        previous_.assign(rowBytes_, 0);  // the row above the first counts as zeros
        blockBytes_ = std::max(encoding_.blockBytes, rowBytes_ + 1) / (rowBytes_ + 1) * (rowBytes_ + 1);
        startWorkers();
        return true;
    }

    bool writeRow(const std::uint8_t* row) override {
        if (file_ == nullptr || !error_.empty()) return false;
        if (rowsWritten_ == info_.height) return fail("more rows than the image has");
        if (filling_ == nullptr) filling_ = newBlock();
        Block& block = *filling_;
        // The row in PNG's layout: 16-bit samples big-endian, bi-level 0 = black with the
        // padding bits 0.
        const std::uint8_t* png = row;
        if (info_.bitDepth == 16) {
            sampleLoops().swap16(current_.data(), row, rowBytes_ / 2);
            png = current_.data();
        } else if (info_.bitDepth == 1) {
            for (std::size_t i = 0; i < rowBytes_; ++i) current_[i] = static_cast<std::uint8_t>(~row[i]);
            std::uint32_t tail = info_.width % 8;
            if (tail != 0) current_[rowBytes_ - 1] &= static_cast<std::uint8_t>(0xFF00u >> tail);
            png = current_.data();
        }
        std::uint8_t* out = block.input.data() + block.used;
        out[0] = kFilterUp;
        sampleLoops().difference(out + 1, png, previous_.data(), rowBytes_);
        std::copy(png, png + rowBytes_, previous_.begin());
        block.used += rowBytes_ + 1;
        if (++rowsWritten_ == info_.height) block.last = true;
        if (block.used == blockBytes_ || block.last) return submit();
        return true;
    }

    bool finish() override {
        bool ok = error_.empty() && file_ != nullptr && rowsWritten_ == info_.height;
        if (!ok && error_.empty())
            fail("the image has " + std::to_string(rowsWritten_) + " of its " + std::to_string(info_.height) +
                 " rows");
        ok = ok && drain(0) && chunk("IEND", nullptr, 0);
        stopWorkers();
        if (ok && std::fflush(file_) != 0) return failIo();
        return ok;
    }

private:
    std::shared_ptr<Block> newBlock() {
        auto block = std::make_shared<Block>();
        block->input.resize(blockBytes_);
        return block;
    }

    // Hands the filled block to a worker (or deflates it here when there is none) and writes
    // what is done, waiting while too many blocks are under way.
    bool submit() {
        std::shared_ptr<Block> block = std::move(filling_);
        filling_.reset();
        block->input.resize(block->used);
        block->dictionary = window_;
        const std::size_t keep = std::min(kWindow, block->used);
        if (keep == kWindow) {
            window_.assign(block->input.end() - static_cast<std::ptrdiff_t>(keep), block->input.end());
        } else {
            window_.insert(window_.end(), block->input.end() - static_cast<std::ptrdiff_t>(keep),
                           block->input.end());
            if (window_.size() > kWindow)
                window_.erase(window_.begin(), window_.end() - static_cast<std::ptrdiff_t>(kWindow));
        }
        if (workers_.empty()) {
            deflateBlock(*block, encoding_.level);
            block->done = true;
            order_.push_back(block);
            return drain(0);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            order_.push_back(block);
            queue_.push_back(block);
        }
        wake_.notify_one();
        return drain(2 * workers_.size());
    }

    // Writes finished blocks in order until at most `pending` remain under way.
    bool drain(std::size_t pending) {
        for (;;) {
            std::shared_ptr<Block> head;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (order_.empty()) return true;
                if (!order_.front()->done && order_.size() <= pending) return true;
                done_.wait(lock, [&] { return order_.front()->done; });
                head = order_.front();
                order_.pop_front();
            }
            if (!head->ok) return fail("zlib: deflate failed");
            if (!writeBlock(*head)) return false;
        }
    }

    // The zlib header goes before the first block, the combined Adler-32 after the last.
    bool writeBlock(const Block& block) {
        std::uint8_t header[2] = {0x78, 0};
        const unsigned levelCode = encoding_.level < 2    ? 0
                                   : encoding_.level < 6  ? 1
                                   : encoding_.level == 6 ? 2
                                                          : 3;
        header[1] = static_cast<std::uint8_t>(levelCode << 6);
        header[1] = static_cast<std::uint8_t>(header[1] + 31 - (header[0] * 256u + header[1]) % 31);
        adler_ = adler32_combine(adler_, block.adler, static_cast<z_off_t>(block.used));
        std::uint8_t trailer[4];
        putBig32(trailer, static_cast<std::uint32_t>(adler_));
        const Piece pieces[3] = {{header, firstBlock_ ? sizeof header : 0},
                                 {block.output.data(), block.output.size()},
                                 {trailer, block.last ? sizeof trailer : 0}};
        firstBlock_ = false;
        return chunk("IDAT", pieces, 3);
    }

    void startWorkers() {
        unsigned count = encoding_.workers;
        try {
            for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Fewer threads, or none: the blocks are deflated on the caller's thread instead.
        }
    }

    void stopWorkers() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : workers_) t.join();
        workers_.clear();
    }

    void work() {
        for (;;) {
            std::shared_ptr<Block> block;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                if (queue_.empty()) return;
                block = queue_.front();
                queue_.pop_front();
            }
            deflateBlock(*block, encoding_.level);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                block->done = true;
            }
            done_.notify_all();
        }
    }

    struct Piece {
        const std::uint8_t* data;
        std::size_t size;
    };

    bool chunk(const char* type, const std::uint8_t* data, std::size_t size) {
        const Piece piece{data, size};
        return chunk(type, &piece, 1);
    }

    bool chunk(const char* type, const Piece* pieces, int count) {
        std::size_t size = 0;
        for (int i = 0; i < count; ++i) size += pieces[i].size;
        std::uint8_t head[8];
        putBig32(head, static_cast<std::uint32_t>(size));
        for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<std::uint8_t>(type[i]);
        uLong crc = crc32(0L, head + 4, 4);
        if (!writeAll(file_, head, 8)) return failIo();
        for (int i = 0; i < count; ++i) {
            if (pieces[i].size == 0) continue;
            crc = crc32(crc, pieces[i].data, static_cast<uInt>(pieces[i].size));
            if (!writeAll(file_, pieces[i].data, pieces[i].size)) return failIo();
        }
        std::uint8_t tail[4];
        putBig32(tail, static_cast<std::uint32_t>(crc));
        if (!writeAll(file_, tail, 4)) return failIo();
        return true;
    }

    PngEncoding encoding_;
    ImageInfo info_;
    std::FILE* file_ = nullptr;
    std::size_t rowBytes_ = 0;
    std::size_t blockBytes_ = 0;
    std::uint32_t rowsWritten_ = 0;
    std::vector<std::uint8_t> current_, previous_, window_;
    std::shared_ptr<Block> filling_;
    bool firstBlock_ = true;
    uLong adler_ = 1;

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<std::shared_ptr<Block>> queue_;  // waiting for a worker
    std::deque<std::shared_ptr<Block>> order_;  // submitted, not yet written, in file order
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace

unsigned encoderThreads() {
    // One thread at least, so that the scan never waits for deflate; a few more where there
    // are the processors, as a 1200-dpi colour page is half a gigabyte of rows.
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 4u);
}

std::unique_ptr<ImageWriter> makePngWriter(const PngEncoding& encoding) {
    return std::make_unique<PngWriter>(encoding);
}

}  // namespace quillon::tool
