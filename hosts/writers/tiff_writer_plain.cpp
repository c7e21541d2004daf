// A baseline TIFF written by hand for the Windows build, where no libtiff is packaged:
// little-endian, strips of about 64 KiB, uncompressed grey and colour, PackBits for
// bi-level rows (each row packed on its own, as the format asks). The strips come first
// and the directory last, so the rows can be written as they arrive.
#include <cstdio>
#include <vector>

#include "platform/file_writes.h"
#include "writers/image_writer.h"

namespace quillon::host {

namespace {

// TIFF field type codes as they stand in a directory entry; their values take 2, 4, 8, 1 and 1
// bytes in the order listed.
enum : std::uint16_t { kShort = 3, kLong = 4, kRational = 5, kAscii = 2, kUndefined = 7 };

// One directory entry before its place in the file is known. The count is in values of the type,
// not bytes: three shorts have count 3 and 6 data bytes, a rational has count 1 and 8.
struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::vector<std::uint8_t> data;  // the value bytes, inline when four or fewer
};

// Low byte first, matching the "II" header; bits above 16 are dropped. 32773 (0x8005) becomes 05
// 80.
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
// The denominator is fixed at 1. The 8 bytes never fit inline, so a rational is stored ahead of
// the directory.
Entry rational(std::uint16_t tag, std::uint32_t numerator) {
    Entry entry{tag, kRational, 1, {}};
    put32(entry.data, numerator);
    put32(entry.data, 1);
    return entry;
}
// TIFF counts the closing zero byte, so the 12 characters of "quillon-scan" give a count of 13.
Entry ascii(std::uint16_t tag, const char* text) {
    Entry entry{tag, kAscii, 0, {}};
    for (const char* c = text; *c != '\0'; ++c) entry.data.push_back(static_cast<std::uint8_t>(*c));
    entry.data.push_back(0);
    entry.count = static_cast<std::uint32_t>(entry.data.size());
    return entry;
}

// Appends to out without clearing it, so a strip can gather many rows. Each turn emits either a
// run or a literal stretch: AA AA AA 01 02 becomes FE AA, then 01 01 02.
void packBits(const std::uint8_t* in, std::size_t size, std::vector<std::uint8_t>& out) {
    std::size_t i = 0;
    while (i < size) {
        std::size_t run = 1;
        while (i + run < size && run < 128 && in[i + run] == in[i]) ++run;
        if (run >= 2) {
            // Runs of 2 to 128 give control bytes 255 down to 129. The value 128, which PackBits
            // reserves as a no-op, cannot arise.
            out.push_back(static_cast<std::uint8_t>(257 - run));
            out.push_back(in[i]);
            i += run;
            continue;
        }
        // This byte starts no run, so it is taken unconditionally. The literal then stops ahead of
        // the next equal pair, leaving that to be coded as a run, or at 128 bytes, which keeps the
        // control byte within 0 to 127.
        std::size_t start = i++;
        while (i < size && i - start < 128 && !(i + 1 < size && in[i] == in[i + 1])) ++i;
        out.push_back(static_cast<std::uint8_t>(i - start - 1));
        out.insert(out.end(), in + start, in + i);
    }
}

// Rows gather in strip_, and flushStrip writes them out while noting where they went; finish turns
// those notes into the directory. Call open first, then writeRow for each row, then finish once.
class PlainTiffWriter final : public ImageWriter {
public:
    // The directory's position is known only at the end, when writeDirectory goes back to byte 4
    // to store it.
    bool needsSeek() const override { return true; }
    // Planes arrive one after another, each with all its rows; rowInPlane_ finds the boundaries.
    bool takesPlanes() const override { return true; }

    bool open(std::FILE* file, const ImageInfo& info) override {
        info_ = info;
        file_ = file;
        std::size_t bytes = rowBytes(info);
        // Rounds up, so a full strip holds at least 64 KiB before packing: rows of 1000 bytes give
        // 66 to a strip. Rows of 64 KiB or more get a strip each.
        rowsPerStrip_ = static_cast<std::uint32_t>(bytes == 0 ? 1 : (65536 + bytes - 1) / bytes);
        if (rowsPerStrip_ == 0) rowsPerStrip_ = 1;
        // Height 0 is left out because it would bring the strip size down to zero rows.
        if (info.height != 0 && rowsPerStrip_ > info.height) rowsPerStrip_ = info.height;
        static const std::uint8_t header[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};  // directory offset patched last
        if (!writeAll(file_, header, 8)) return failIo();
        offset_ = 8;
        return true;
    }

    bool writeRow(const std::uint8_t* row) override {
        std::size_t bytes = rowBytes(info_);
        if (info_.bitDepth == 1) {
            packBits(row, bytes, strip_);
        } else {
            strip_.insert(strip_.end(), row, row + bytes);
        }
        // A plane's last strip may be short; the next plane starts a strip of its own.
        if (++rowInPlane_ == info_.height) rowInPlane_ = 0;
        // With 100 rows to a plane and 66 to a strip, this flushes after row 66 and again after
        // row 100, with 34 rows. The strip counter comes first in the test so that it advances on
        // every row.
        if (++rowsInStrip_ == rowsPerStrip_ || rowInPlane_ == 0) return flushStrip();
        return true;
    }

    bool finish() override {
        // Rows are left over only when the input stopped inside a plane. An earlier error or a
        // failed flush skips the directory, and the header's offset then stays 0.
        bool ok = error_.empty() && (rowsInStrip_ == 0 || flushStrip()) && writeDirectory();
        if (ok && !flushAll(file_)) return failIo();
        return ok;
    }

private:
    bool flushStrip() {
        // Recorded before writeBytes moves offset_ past the strip. For separate planes the list
        // runs through one plane after another, the order TIFF expects.
        stripOffsets_.push_back(offset_);
        stripCounts_.push_back(static_cast<std::uint32_t>(strip_.size()));
        if (!writeBytes(strip_)) return false;
        strip_.clear();
        rowsInStrip_ = 0;
        return true;
    }

    bool writeBytes(const std::vector<std::uint8_t>& bytes) {
        if (!writeAll(file_, bytes.data(), bytes.size())) return failIo();
        // Advances only after a successful write, so offset_ stays equal to the end of the data
        // written.
        offset_ += static_cast<std::uint32_t>(bytes.size());
        return true;
    }

    bool writeDirectory() {
        bool bilevel = info_.bitDepth == 1;
        std::vector<std::uint32_t> bits(info_.channels, static_cast<std::uint32_t>(info_.bitDepth));
        // TIFF wants entries in ascending tag order, so a new tag must go in at its numeric place.
        std::vector<Entry> entries = {
            longs(256, {info_.width}),
            longs(257, {info_.height}),
            shorts(258, bits),
            shorts(259, {bilevel ? 32773u : 1u}),                           // PackBits or none
            shorts(262, {bilevel ? 0u : (info_.channels == 3 ? 2u : 1u)}),  // white is 0 for bi-level
            longs(273, stripOffsets_),
            shorts(277, {static_cast<std::uint32_t>(info_.channels)}),
            longs(278, {rowsPerStrip_}),
            longs(279, stripCounts_),
            rational(282, info_.dpiX != 0 ? info_.dpiX : 72),
            rational(283, info_.dpiY != 0 ? info_.dpiY : 72),
            shorts(284, {info_.planar ? 2u : 1u}),  // planes apart, or samples of a pixel together
            shorts(296, {2}),                       // inch
            ascii(305, "quillon-scan"),
        };
        if (!profile_.empty())  // InterColorProfile, after the lower tags as the order asks
            entries.push_back({34675, kUndefined, static_cast<std::uint32_t>(profile_.size()), profile_});
        // Values longer than four bytes go before the directory, each at an even offset.
        std::vector<std::uint8_t> extra;
        if (offset_ % 2 != 0) extra.push_back(0);
        // Stays 0 for inline values; otherwise holds the file position the entry will point to.
        std::vector<std::uint32_t> valueOffsets(entries.size(), 0);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].data.size() <= 4) continue;
            valueOffsets[i] = offset_ + static_cast<std::uint32_t>(extra.size());
            extra.insert(extra.end(), entries[i].data.begin(), entries[i].data.end());
            if (extra.size() % 2 != 0) extra.push_back(0);
        }
        if (!writeBytes(extra)) return false;
        // Even as well, since extra is padded at both ends; TIFF requires this of a directory.
        std::uint32_t directory = offset_;

        std::vector<std::uint8_t> ifd;
        // A two-byte count, 12 bytes an entry and a four-byte link: 14 entries take 174 bytes.
        put16(ifd, static_cast<std::uint32_t>(entries.size()));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            put16(ifd, entries[i].tag);
            put16(ifd, entries[i].type);
            put32(ifd, entries[i].count);
            if (entries[i].data.size() <= 4) {
                // Inline values sit at the low end of the field, padded with zeros: the short 1 is
                // stored as 01 00 00 00.
                std::vector<std::uint8_t> inline4 = entries[i].data;
                inline4.resize(4, 0);
                ifd.insert(ifd.end(), inline4.begin(), inline4.end());
            } else {
                put32(ifd, valueOffsets[i]);
            }
        }
        put32(ifd, 0);  // no further directory
        if (!writeBytes(ifd)) return false;

        std::vector<std::uint8_t> pointer;
        put32(pointer, directory);
        // Done after the directory is written, and outside writeBytes because it overwrites header
        // bytes and must not move offset_.
        if (std::fseek(file_, 4, SEEK_SET) != 0 || !writeAll(file_, pointer.data(), 4)) return failIo();
        return true;
    }

    ImageInfo info_;
    std::FILE* file_ = nullptr;
    // File position where the next appended byte goes.
    std::uint32_t offset_ = 0;
    std::uint32_t rowsPerStrip_ = 1;
    std::uint32_t rowsInStrip_ = 0;
    // Back to 0 whenever a plane is complete.
    std::uint32_t rowInPlane_ = 0;
    std::vector<std::uint8_t> strip_;
    // Runs parallel to stripCounts_: the same index describes the same strip.
    std::vector<std::uint32_t> stripOffsets_;
    std::vector<std::uint32_t> stripCounts_;
};

}  // namespace

std::unique_ptr<ImageWriter> makePlainTiffWriter() { return std::make_unique<PlainTiffWriter>(); }

}  // namespace quillon::host
