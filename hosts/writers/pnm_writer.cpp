// Netpbm: P4 (bi-level, 1 = black like the driver's data), P5 grey, P6 colour; two-byte
// samples big-endian. The header has no resolution field, so a comment carries it.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_writes.h"
#include "samples/sample_loops.h"
#include "writers/image_writer.h"

namespace quillon::host {

namespace {

// Rows are gathered a megabyte at a time and written past the stream's buffer: the assembly
// makes 8-bit rows right in the block, so the bytes are copied only into the file.
constexpr std::size_t kBlock = std::size_t{1} << 20;

class PnmWriter final : public ImageWriter {
public:
    bool open(std::FILE* file, const ImageInfo& info) override {
        info_ = info;
        file_ = file;
        rowBytes_ = rowBytes(info);
        const char* magic = info.bitDepth == 1 ? "P4" : (info.channels == 3 ? "P6" : "P5");
        std::string header = std::string(magic) + "\n# quillon-scan, " + std::to_string(info.dpiX);
        if (info.dpiY != info.dpiX) header += " x " + std::to_string(info.dpiY);
        header += " dpi\n" + std::to_string(info.width) + " " + std::to_string(info.height) + "\n";
        if (info.bitDepth != 1) {
            unsigned maxValue = info.maxValue != 0 ? info.maxValue : (info.bitDepth == 16 ? 65535u : 255u);
            header += std::to_string(maxValue) + "\n";
        }
        block_.resize(std::max(kBlock, header.size() + rowBytes_));
        std::copy(header.begin(), header.end(), block_.begin());
        used_ = header.size();
        return true;
    }

    std::uint8_t* rowSlot() override {
        // 16-bit rows are byte-swapped into the block on their way.
        if (info_.bitDepth == 16 || !room()) return nullptr;
        return block_.data() + used_;
    }

    bool writeRow(const std::uint8_t* row) override {
        if (!error_.empty()) return false;
        std::uint8_t* at = block_.data() + used_;
        if (row != at) {
            if (!room()) return false;
            at = block_.data() + used_;
            if (info_.bitDepth == 16)
                sampleLoops().swap16(at, row, rowBytes_ / 2);
            else
                std::copy(row, row + rowBytes_, at);
        }
        used_ += rowBytes_;
        return true;
    }

    bool finish() override {
        if (error_.empty() && !flushBlock()) return false;
        if (error_.empty() && !flushAll(file_)) return failIo();
        return error_.empty();
    }

private:
    // Room for a row after the block's bytes, writing them first when there is none. After a
    // failed write nothing more is written: a part of the block may be in the file already.
    bool room() { return error_.empty() && (used_ + rowBytes_ <= block_.size() || flushBlock()); }

    bool flushBlock() {
        if (used_ != 0 && !writeBlock(file_, block_.data(), used_)) return failIo();
        used_ = 0;
        return true;
    }

    ImageInfo info_;
    std::FILE* file_ = nullptr;
    std::size_t rowBytes_ = 0;
    std::vector<std::uint8_t> block_;
    std::size_t used_ = 0;  // bytes of block_ not yet written
};

}  // namespace

std::unique_ptr<ImageWriter> makePnmWriter() { return std::make_unique<PnmWriter>(); }

}  // namespace quillon::host
