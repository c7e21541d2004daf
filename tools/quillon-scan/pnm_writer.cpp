// Netpbm: P4 (bi-level, 1 = black like the driver's data), P5 grey, P6 colour; two-byte
// samples big-endian. The header has no resolution field, so a comment carries it.
#include <cstdio>
#include <vector>

#include "image_writer.h"
#include "sample_loops.h"

namespace quillon::tool {

namespace {

class PnmWriter final : public ImageWriter {
public:
    ~PnmWriter() override {
        if (file_ != nullptr) std::fclose(file_);
    }

    bool open(const std::string& path, const ImageInfo& info) override {
        info_ = info;
        file_ = std::fopen(path.c_str(), "wb");
        if (file_ == nullptr) return fail("cannot create " + path);
        const char* magic = info.bitDepth == 1 ? "P4" : (info.channels == 3 ? "P6" : "P5");
        int written = std::fprintf(file_, "%s\n# quillon-scan, %u dpi\n%u %u\n", magic, info.dpi, info.width,
                                   info.height);
        if (info.bitDepth != 1) {
            unsigned maxValue = info.maxValue != 0 ? info.maxValue : (info.bitDepth == 16 ? 65535u : 255u);
            written = std::fprintf(file_, "%u\n", maxValue);
        }
        if (written < 0) return fail("cannot write " + path);
        scratch_.resize(rowBytes(info));
        return true;
    }

    bool writeRow(const std::uint8_t* row) override {
        std::size_t bytes = rowBytes(info_);
        const std::uint8_t* out = row;
        if (info_.bitDepth == 16) {
            sampleLoops().swap16(scratch_.data(), row, bytes / 2);
            out = scratch_.data();
        }
        if (std::fwrite(out, 1, bytes, file_) != bytes) return fail("write failed");
        return true;
    }

    bool finish() override {
        int result = std::fclose(file_);
        file_ = nullptr;
        if (result != 0) return fail("write failed");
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
