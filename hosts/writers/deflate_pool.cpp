#include "writers/deflate_pool.h"

#include <zlib.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "writers/image_writer.h"

namespace quillon::host {

namespace {

constexpr std::size_t kFirstOutput = 32 * 1024;

void deflateBlock(DeflateBlock& block, int level, bool runLength, DeflatePool::Form form) {
    const bool whole = form == DeflatePool::Form::zlib;
    z_stream stream{};
    block.ok = false;
    if (deflateInit2(&stream, level, Z_DEFLATED, whole ? 15 : -15, 8,
                     runLength ? Z_RLE : Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    bool ok = whole || block.dictionary.empty() ||
              deflateSetDictionary(&stream, block.dictionary.data(),
                                   static_cast<uInt>(block.dictionary.size())) == Z_OK;
    // Grown as the deflated bytes need it (a scanned page often deflates to a tenth of its
    // size), never shrunk: a block used again keeps its memory.
    const std::size_t start =
        std::min<std::size_t>(deflateBound(&stream, static_cast<uLong>(block.used)) + 64, kFirstOutput);
    if (block.output.size() < start) block.output.resize(start);
    stream.next_in = block.input.data();
    stream.avail_in = static_cast<uInt>(block.used);
    std::size_t written = 0;
    const bool finishing = whole || block.last;
    const int flush = finishing ? Z_FINISH : Z_SYNC_FLUSH;
    while (ok) {
        if (written == block.output.size()) block.output.resize(block.output.size() * 2);
        stream.next_out = block.output.data() + written;
        stream.avail_out = static_cast<uInt>(block.output.size() - written);
        const int result = deflate(&stream, flush);
        written = block.output.size() - stream.avail_out;
        if (result == Z_STREAM_ERROR) ok = false;
        if (finishing ? result == Z_STREAM_END : stream.avail_in == 0 && stream.avail_out != 0) break;
    }
    deflateEnd(&stream);
    block.outputSize = written;
    if (!whole) block.adler = adler32(1L, block.input.data(), static_cast<uInt>(block.used));
    block.ok = ok;
}

}  // namespace

DeflatePool::DeflatePool(const DeflateEncoding& encoding, Form form, Prepare prepare)
    : level_(std::clamp(encoding.level, 0, 9)),
      runLength_(encoding.runLength),
      form_(form),
      prepare_(std::move(prepare)),
      wanted_(encoding.workers) {}

void DeflatePool::start() {
    // At the first block: a writer made only to be asked about its format starts no threads.
    started_ = true;
    try {
        for (unsigned i = 0; i < wanted_; ++i) workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // Fewer threads, or none: the blocks are deflated on the caller's thread instead.
    }
}

DeflatePool::~DeflatePool() {
    {
        std::lock_guard<Mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

std::shared_ptr<DeflateBlock> DeflatePool::block(std::size_t inputBytes) {
    std::shared_ptr<DeflateBlock> block;
    if (!spare_.empty()) {
        block = std::move(spare_.back());
        spare_.pop_back();
    } else {
        block = std::make_shared<DeflateBlock>();
    }
    block->input.resize(inputBytes);
    return block;
}

void DeflatePool::recycle(std::shared_ptr<DeflateBlock> block) {
    if (spare_.size() >= workers_.size() + 4) return;
    block->used = block->sourceUsed = 0;
    block->leadRows = 0;
    block->dictionary.clear();
    block->last = false;
    block->outputSize = 0;
    block->adler = 1;
    block->ok = block->done = false;
    spare_.push_back(std::move(block));
}

bool DeflatePool::submit(std::shared_ptr<DeflateBlock> block, const Sink& sink) {
    if (!started_) start();
    if (workers_.empty()) {
        deflatePrepared(*block);
        block->done = true;
        order_.push_back(std::move(block));
        return drainTo(0, sink);
    }
    {
        std::lock_guard<Mutex> lock(mutex_);
        order_.push_back(block);
        queue_.push_back(std::move(block));
    }
    wake_.notify_one();
    return drainTo(workers_.size() + 2, sink);
}

bool DeflatePool::drainTo(std::size_t pending, const Sink& sink) {
    for (;;) {
        std::shared_ptr<DeflateBlock> head;
        {
            std::unique_lock<Mutex> lock(mutex_);
            if (order_.empty()) return true;
            if (!order_.front()->done && order_.size() <= pending) return true;
            done_.wait(lock, [&] { return order_.front()->done; });
            head = order_.front();
            order_.pop_front();
        }
        if (!head->ok || !sink(*head)) return false;
        recycle(std::move(head));
    }
}

void DeflatePool::deflatePrepared(DeflateBlock& block) {
    if (prepare_ && !prepare_(block)) {
        block.ok = false;
        return;
    }
    deflateBlock(block, level_, runLength_, form_);
}

void DeflatePool::work() {
    for (;;) {
        std::shared_ptr<DeflateBlock> block;
        {
            std::unique_lock<Mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            block = queue_.front();
            queue_.pop_front();
        }
        deflatePrepared(*block);
        {
            std::lock_guard<Mutex> lock(mutex_);
            block->done = true;
        }
        done_.notify_all();
    }
}

unsigned encoderThreads() {
    // One thread at least, so that the scan never waits for deflate; more where there are the
    // processors: a colour page's rows all come in its last pass, and at 1200 dpi they are half
    // a gigabyte, which one thread deflates in about two seconds at level 1.
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 8u);
}

}  // namespace quillon::host
