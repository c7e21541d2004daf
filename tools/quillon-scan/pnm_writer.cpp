// Netpbm: P4 (bi-level, 1 = black like the driver's data), P5 grey, P6 colour; two-byte
// samples big-endian. The header has no resolution field, so a comment carries it.
#include <cstdio>
#include <string>
#include <vector>

#include "image_writer.h"
#include "output_file.h"
#include "sample_loops.h"

namespace quillon::tool {

namespace {

class PnmWriter final : public ImageWriter {
public:
    // Nothing in this class closes file; finish only flushes it.
    bool open(std::FILE* file, const ImageInfo& info) override {
        info_ = info;
        file_ = file;
        const char* magic = info.bitDepth == 1 ? "P4" : (info.channels == 3 ? "P6" : "P5");
        // A grey page at 300 dpi begins with the lines "P5", "# quillon-scan, 300 dpi", "2480
        // 3508" and "255"; with unequal resolutions the comment reads "300 x 600 dpi".
        std::string header = std::string(magic) + "\n# quillon-scan, " + std::to_string(info.dpiX);
        if (info.dpiY != info.dpiX) header += " x " + std::to_string(info.dpiY);
        header += " dpi\n" + std::to_string(info.width) + " " + std::to_string(info.height) + "\n";
        if (info.bitDepth != 1) {
            // P4 has no maximum line. For the others, zero in info.maxValue stands for the full
            // range of the sample size.
            unsigned maxValue = info.maxValue != 0 ? info.maxValue : (info.bitDepth == 16 ? 65535u : 255u);
            header += std::to_string(maxValue) + "\n";
        }
        if (!writeAll(file_, header.data(), header.size())) return failIo();
        scratch_.resize(rowBytes(info));
        return true;
    }

    bool writeRow(const std::uint8_t* row) override {
        std::size_t bytes = rowBytes(info_);
        const std::uint8_t* out = row;
        if (info_.bitDepth == 16) {
            // row is const, so the swapped samples go to scratch_; other depths are written
            // straight from row.
            sampleLoops().swap16(scratch_.data(), row, bytes / 2);
            out = scratch_.data();
        }
        if (!writeAll(file_, out, bytes)) return failIo();
        return true;
    }

    bool finish() override {
        // Buffered bytes can still fail to go out, so the flush decides the result; after an
        // earlier error it is skipped.
        if (error_.empty() && std::fflush(file_) != 0) return failIo();
        return error_.empty();
    }

private:
    ImageInfo info_;
    std::FILE* file_ = nullptr;
    std::vector<std::uint8_t> scratch_;
};

}  // namespace

std::unique_ptr<ImageWriter> makePnmWriter() { return std::make_unique<PnmWriter>(); }

}  // namespace quillon::tool
