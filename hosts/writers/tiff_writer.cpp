// TIFF on every build, written here so that both give the same bytes (docs/decisions.md):
// little-endian; CCITT Group 4 for bi-level images (white is 0, as in fax data) in one strip,
// coded as the rows come; Deflate with the horizontal predictor for grey and colour, in strips
// of about 256 KiB differenced on the caller's thread and deflated on worker threads while the
// scan goes on (each strip a zlib stream of its own, as TIFF has them); the resolution in dots
// per inch. The strips come first and the directory last, so the rows can be written as they
// arrive; the header's pointer to the directory is filled in at the end.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/file_writes.h"
#include "samples/sample_loops.h"
#include "writers/ccitt_g4.h"
#include "writers/deflate_pool.h"
#include "writers/image_writer.h"

namespace quillon::host {

namespace {

enum : std::uint16_t { kShort = 3, kLong = 4, kRational = 5, kAscii = 2, kUndefined = 7 };

struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::vector<std::uint8_t> data;  // the value bytes, inline when four or fewer
};

void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

Entry shorts(std::uint16_t tag, const std::vector<std::uint32_t>& values) {
    Entry entry{tag, kShort, static_cast<std::uint32_t>(values.size()), {}};
    for (std::uint32_t v : values) put16(entry.data, v);
    return entry;
}
Entry longs(std::uint16_t tag, const std::vector<std::uint32_t>& values) {
    Entry entry{tag, kLong, static_cast<std::uint32_t>(values.size()), {}};
    for (std::uint32_t v : values) put32(entry.data, v);
    return entry;
}
Entry rational(std::uint16_t tag, std::uint32_t numerator) {
    Entry entry{tag, kRational, 1, {}};
    put32(entry.data, numerator);
    put32(entry.data, 1);
    return entry;
}
Entry ascii(std::uint16_t tag, const char* text) {
    Entry entry{tag, kAscii, 0, {}};
    for (const char* c = text; *c != '\0'; ++c) entry.data.push_back(static_cast<std::uint8_t>(*c));
    entry.data.push_back(0);
    entry.count = static_cast<std::uint32_t>(entry.data.size());
    return entry;
}

constexpr std::size_t kCodedBytes = 1 << 16;  // G4 bytes gathered before a write

class TiffWriter final : public ImageWriter {
public:
    explicit TiffWriter(const DeflateEncoding& encoding) : encoding_(encoding) {}

    bool needsSeek() const override { return true; }
    bool takesPlanes() const override { return true; }

    bool open(std::FILE* file, const ImageInfo& info) override {
        info_ = info;
        file_ = file;
        if (file_ == nullptr) return fail("no file");
        row_.resize(rowBytes(info));
        rowsDue_ = info.height * (info.planar ? static_cast<std::uint32_t>(info.channels) : 1u);
        if (info.bitDepth == 1) {
            rowsPerStrip_ = std::max<std::uint32_t>(info.height, 1);
            g4_ = std::make_unique<G4Encoder>(info.width);
        } else {
            rowsPerStrip_ = static_cast<std::uint32_t>(
                std::clamp<std::size_t>(encoding_.blockBytes / std::max<std::size_t>(row_.size(), 1), 1,
                                        std::max<std::uint32_t>(info.height, 1)));
            pool_ = std::make_unique<DeflatePool>(encoding_, DeflatePool::Form::zlib);
        }
        static const std::uint8_t header[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};  // directory offset patched last
        if (!writeAll(file_, header, 8)) return failIo();
        offset_ = 8;
        return true;
    }

    bool writeRow(const std::uint8_t* row) override {
        if (file_ == nullptr || !error_.empty()) return false;
        if (nextRow_ == rowsDue_) return fail("more rows than the image has");
        ++nextRow_;
        if (g4_ != nullptr) {
            if (nextRow_ == 1) stripOffsets_.push_back(offset_);
            g4_->addRow(row);
            if (nextRow_ == rowsDue_) g4_->finish();
            if (g4_->bytes().size() < kCodedBytes && nextRow_ != rowsDue_) return true;
            if (!writeBytes(g4_->bytes().data(), g4_->bytes().size())) return false;
            g4_->take();
            if (nextRow_ == rowsDue_)
                stripCounts_.push_back(static_cast<std::uint32_t>(offset_ - stripOffsets_[0]));
            return true;
        }
        if (strip_ == nullptr) strip_ = pool_->block(static_cast<std::size_t>(rowsPerStrip_) * row_.size());
        // The horizontal predictor: each sample less the one of its channel before it.
        std::uint8_t* out = strip_->input.data() + strip_->used;
        const std::size_t bytes = static_cast<std::size_t>(info_.bitDepth / 8);
        const std::size_t lead = (info_.planar ? 1 : info_.channels) * bytes;
        std::memcpy(out, row, std::min(lead, row_.size()));
        if (row_.size() > lead) {
            if (bytes == 2) {
                sampleLoops().difference16(out + lead, row + lead, row, (row_.size() - lead) / 2);
            } else {
                sampleLoops().difference(out + lead, row + lead, row, row_.size() - lead);
            }
        }
        strip_->used += row_.size();
        // A plane's last strip may be short; the next plane starts a strip of its own.
        if (strip_->used == strip_->input.size() || nextRow_ % info_.height == 0) {
            if (!pool_->submit(std::move(strip_), sink())) return deflateFailed();
            strip_.reset();
        }
        return true;
    }

    bool finish() override {
        bool ok = error_.empty() && file_ != nullptr && nextRow_ == rowsDue_;
        if (!ok && error_.empty())
            fail("the image has " + std::to_string(nextRow_) + " of its " + std::to_string(rowsDue_) +
                 " rows");
        if (ok && pool_ != nullptr && !pool_->drain(sink())) ok = deflateFailed();
        ok = ok && writeDirectory();
        if (ok && !flushAll(file_)) return failIo();
        return ok;
    }

private:
    DeflatePool::Sink sink() {
        return [this](const DeflateBlock& strip) {
            stripOffsets_.push_back(offset_);
            stripCounts_.push_back(static_cast<std::uint32_t>(strip.outputSize));
            return writeBytes(strip.output.data(), strip.outputSize);
        };
    }

    bool deflateFailed() { return error_.empty() ? fail("zlib: deflate failed") : false; }

    bool writeBytes(const std::uint8_t* data, std::size_t size) {
        if (!writeAll(file_, data, size)) return failIo();
        offset_ += static_cast<std::uint32_t>(size);
        return true;
    }

    bool writeDirectory() {
        const bool bilevel = info_.bitDepth == 1;
        std::vector<std::uint32_t> bits(info_.channels, static_cast<std::uint32_t>(info_.bitDepth));
        // In the order of their tags, as TIFF wants them.
        std::vector<Entry> entries = {
            longs(256, {info_.width}),
            longs(257, {info_.height}),
            shorts(258, bits),
            shorts(259, {bilevel ? 4u : 8u}),                               // Group 4 or Deflate
            shorts(262, {bilevel ? 0u : (info_.channels == 3 ? 2u : 1u)}),  // white is 0 for bi-level
            shorts(266, {1}),                                               // the first pixel in the top bit
            longs(273, stripOffsets_),
            shorts(277, {static_cast<std::uint32_t>(info_.channels)}),
            longs(278, {rowsPerStrip_}),
            longs(279, stripCounts_),
        };
        if (info_.dpiX != 0 && info_.dpiY != 0) {
            entries.push_back(rational(282, info_.dpiX));
            entries.push_back(rational(283, info_.dpiY));
        }
        entries.push_back(
            shorts(284, {info_.planar ? 2u : 1u}));       // planes apart, or samples of a pixel together
        if (bilevel) entries.push_back(longs(293, {0}));  // Group 4 options: none
        if (info_.dpiX != 0 && info_.dpiY != 0) entries.push_back(shorts(296, {2}));  // inch
        entries.push_back(ascii(305, "quillon-scan"));
        if (!bilevel) entries.push_back(shorts(317, {2}));  // the horizontal predictor
        if (!profile_.empty())  // InterColorProfile, after the lower tags as the order asks
            entries.push_back({34675, kUndefined, static_cast<std::uint32_t>(profile_.size()), profile_});
        // Values longer than four bytes go before the directory, each at an even offset.
        std::vector<std::uint8_t> extra;
        if (offset_ % 2 != 0) extra.push_back(0);
        std::vector<std::uint32_t> valueOffsets(entries.size(), 0);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].data.size() <= 4) continue;
            valueOffsets[i] = offset_ + static_cast<std::uint32_t>(extra.size());
            extra.insert(extra.end(), entries[i].data.begin(), entries[i].data.end());
            if (extra.size() % 2 != 0) extra.push_back(0);
        }
        if (!writeBytes(extra.data(), extra.size())) return false;
        std::uint32_t directory = offset_;

        std::vector<std::uint8_t> ifd;
        put16(ifd, static_cast<std::uint32_t>(entries.size()));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            put16(ifd, entries[i].tag);
            put16(ifd, entries[i].type);
            put32(ifd, entries[i].count);
            if (entries[i].data.size() <= 4) {
                std::vector<std::uint8_t> inline4 = entries[i].data;
                inline4.resize(4, 0);
                ifd.insert(ifd.end(), inline4.begin(), inline4.end());
            } else {
                put32(ifd, valueOffsets[i]);
            }
        }
        put32(ifd, 0);  // no further directory
        if (!writeBytes(ifd.data(), ifd.size())) return false;

        std::vector<std::uint8_t> pointer;
        put32(pointer, directory);
        // The bytes still buffered go out first, so that a full disk is told by flushAll's reason.
        if (!flushAll(file_) || std::fseek(file_, 4, SEEK_SET) != 0 || !writeAll(file_, pointer.data(), 4))
            return failIo();
        return true;
    }

    DeflateEncoding encoding_;
    ImageInfo info_;
    std::FILE* file_ = nullptr;
    std::uint32_t offset_ = 0;
    std::uint32_t rowsPerStrip_ = 1;
    std::uint32_t nextRow_ = 0;
    std::uint32_t rowsDue_ = 0;  // of every plane
    std::vector<std::uint8_t> row_;
    std::vector<std::uint32_t> stripOffsets_;
    std::vector<std::uint32_t> stripCounts_;
    std::unique_ptr<G4Encoder> g4_;
    std::shared_ptr<DeflateBlock> strip_;
    std::unique_ptr<DeflatePool> pool_;  // last: its threads stop before the rest goes
};

}  // namespace

std::unique_ptr<ImageWriter> makeTiffWriter(const DeflateEncoding& encoding) {
    return std::make_unique<TiffWriter>(encoding);
}

}  // namespace quillon::host
