// Blocks deflated on worker threads while the caller fills the next one, handed back in the
// order they were submitted. Used by FilteredStream (PNG and PDF: raw deflate blocks joined
// into one zlib stream, each block's rows filtered on the worker first) and the TIFF writer
// (each strip a zlib stream of its own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/thread_sync.h"
#include "writers/image_writer.h"

namespace quillon::host {

struct DeflateBlock {
    std::vector<std::uint8_t> input;
    std::size_t used = 0;
    // Raw blocks: the stream's bytes just before this block (at most 32 KiB), to prime deflate.
    std::vector<std::uint8_t> dictionary;
    bool last = false;  // raw blocks: the one that finishes the stream
    // For a pool with a prepare step: what it makes input, used and dictionary from on the
    // worker (FilteredStream: raw rows, the first leadRows of them from before the block).
    std::vector<std::uint8_t> source;
    std::size_t sourceUsed = 0;
    std::uint32_t leadRows = 0;

    // Filled in by the pool: the deflated bytes are output[0 .. outputSize).
    std::vector<std::uint8_t> output;
    std::size_t outputSize = 0;
    unsigned long adler = 1;  // raw blocks: Adler-32 of the input
    bool ok = false;
    bool done = false;
};

class DeflatePool {
public:
    enum class Form {
        raw,   // raw deflate ending on a byte boundary (sync flush), or finished when last
        zlib,  // a whole zlib stream
    };
    // Run on the worker before a block is deflated; false fails the block.
    using Prepare = std::function<bool(DeflateBlock&)>;
    // The encoding's level, matching and threads (workers 0: every block is deflated on the
    // caller's thread, in submit()); its blockBytes are the caller's business.
    DeflatePool(const DeflateEncoding& encoding, Form form, Prepare prepare = {});
    ~DeflatePool();
    DeflatePool(const DeflatePool&) = delete;
    DeflatePool& operator=(const DeflatePool&) = delete;

    // A block to fill: `inputBytes` of input, the memory of one handed back earlier where there
    // is one (the image's blocks are all alike: no fresh pages, no zeroing each time).
    std::shared_ptr<DeflateBlock> block(std::size_t inputBytes);

    // The block goes to a worker; then every finished block at the head of the order goes to
    // `sink`, and the call waits while more than two blocks beyond one per worker are under
    // way. False when deflate or the sink failed (the sink's return).
    using Sink = std::function<bool(const DeflateBlock&)>;
    bool submit(std::shared_ptr<DeflateBlock> block, const Sink& sink);
    // Waits for every block and hands each to the sink.
    bool drain(const Sink& sink) { return drainTo(0, sink); }

    int level() const { return level_; }

private:
    void start();
    bool drainTo(std::size_t pending, const Sink& sink);
    void recycle(std::shared_ptr<DeflateBlock> block);
    void work();
    void deflatePrepared(DeflateBlock& block);

    int level_;
    bool runLength_;
    Form form_;
    Prepare prepare_;
    Mutex mutex_;
    CondVar wake_, done_;
    std::deque<std::shared_ptr<DeflateBlock>> queue_;  // waiting for a worker
    std::deque<std::shared_ptr<DeflateBlock>> order_;  // submitted, not yet handed back
    bool stopping_ = false;
    std::vector<std::shared_ptr<DeflateBlock>> spare_;  // the caller's thread only
    unsigned wanted_;
    bool started_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace quillon::host
