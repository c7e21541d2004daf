// PDF: every image one page of its own size at its resolution, its samples filtered and
// deflated as PNG's are (FlateDecode with the PNG predictors, lossless; FilteredStream, on
// worker threads while the scan goes on) into an image XObject. Objects are written as they
// complete and their offsets counted, so the file never needs to be gone back in and a pipe
// takes it. Per page: the page, its content stream, the image and the image's length.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_writes.h"
#include "samples/sample_loops.h"
#include "writers/filtered_stream.h"
#include "writers/image_writer.h"

namespace quillon::host {

namespace {

// Builds a PDF front to back in one pass: open() starts a page and leaves its image stream open,
// writeRow() feeds samples into it, and endPage(), run by the next open() or by finish(), closes
// it. Everything goes out through putBytes(), whose running count written_ supplies both the
// offsets for the cross-reference table and each image's length. Object numbers follow from the
// page index alone, so a page can refer to objects that come later. The page tree and the catalog
// have the fixed numbers 2 and 1 but are written last, when the number of pages is known.
constexpr int kCatalog = 1, kPages = 2, kFirstPageObject = 3, kObjectsPerPage = 4;

// Fixed notation, because PDF has no exponent form for numbers: 612 becomes "612.0000".
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

class PdfWriter final : public ImageWriter {
public:
    explicit PdfWriter(const DeflateEncoding& encoding) : stream_(encoding) {}

    bool open(std::FILE* file, const ImageInfo& info) override {
        // The page before is closed while file_, info_ and rowsWritten_ still describe it, so this
        // stays ahead of the assignments below.
        if (pageOpen_ && !endPage()) return false;
        file_ = file;
        // Empty only on the first open(), so the header and the profile go out once. The slots
        // made here cover the free entry 0, the catalog, the page tree and, when there is one, the
        // profile.
        if (offsets_.empty()) {
            offsets_.assign(pageObject(0), 0);
            if (!put("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n")) return false;
            // The profile, once for every page, as object 3.
            if (!profile_.empty() &&
                !object(kFirstPageObject,
                        "<< /N " + std::to_string(info.channels) + " /Alternate " +
                            (info.channels == 3 ? "/DeviceRGB" : "/DeviceGray") + " /Length " +
                            std::to_string(profile_.size()) + " >>\nstream\n" +
                            std::string(profile_.begin(), profile_.end()) + "\nendstream\nendobj\n"))
                return false;
        }
        info_ = info;
        int page = pages_++;
        int first = pageObject(page);
        // Four more slots for this page, which object() fills by number. Without a profile page 0
        // has objects 3 to 6, and page 1 has 7 to 10, making the size 11.
        offsets_.resize(first + kObjectsPerPage, 0);
        // Pixels to points, 72 to the inch: 2550 pixels at 300 dpi give 612. An unknown resolution
        // of 0 counts as 72, one point a pixel, which also avoids dividing by zero.
        double width = info.width * 72.0 / (info.dpiX != 0 ? info.dpiX : 72);
        double height = info.height * 72.0 / (info.dpiY != 0 ? info.dpiY : 72);
        // An image is drawn in a unit square; the matrix stretches that square over the whole
        // page.
        std::string content = "q " + number(width) + " 0 0 " + number(height) + " 0 0 cm /Im0 Do Q\n";
        if (!object(first, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(width) + " " +
                               number(height) + "] /Resources << /XObject << /Im0 " +
                               std::to_string(first + 2) + " 0 R >> >> /Contents " +
                               std::to_string(first + 1) + " 0 R >>\nendobj\n") ||
            !object(first + 1, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                                   "endstream\nendobj\n"))
            return false;
        // Bi-level rows keep the driver's 1 = black; /Decode [1 0] says so.
        const std::string bits = std::to_string(info.bitDepth), colours = std::to_string(info.channels);
        // The compressed length isn't known yet, so /Length refers to object first + 3, which
        // endPage() writes after the data. /DecodeParms repeats depth, colours and width because
        // undoing the predictor depends on the row layout.
        std::string image = "<< /Type /XObject /Subtype /Image /Width " + std::to_string(info.width) +
                            " /Height " + std::to_string(info.height) + " /ColorSpace " +
                            (!profile_.empty()    ? "[/ICCBased " + std::to_string(kFirstPageObject) + " 0 R]"
                             : info.channels == 3 ? "/DeviceRGB"
                                                  : "/DeviceGray") +
                            " /BitsPerComponent " + bits + (info.bitDepth == 1 ? " /Decode [1 0]" : "") +
                            " /Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors " + colours +
                            " /BitsPerComponent " + bits + " /Columns " + std::to_string(info.width) +
                            " >> /Length " + std::to_string(first + 3) + " 0 R >>\nstream\n";
        // This body has no endstream or endobj: the object stays open for the rows, and endPage()
        // ends it. No other object may be written in between.
        if (!object(first + 2, image)) return false;
        // Taken right after the "stream" line, so the length counts only the compressed data.
        streamStart_ = written_;
        row_.resize(rowBytes(info));
        rowsWritten_ = 0;
        stream_.begin(row_.size(), static_cast<std::size_t>(info.channels) * info.bitDepth / 8, info.height);
        pageOpen_ = true;
        return true;
    }

    bool writeRow(const std::uint8_t* row) override {
        // Refuses rows before open() and after finish(), and once an error is recorded.
        if (!pageOpen_ || !error_.empty()) return false;
        if (rowsWritten_ == info_.height) return fail("more rows than the image has");
        const std::uint8_t* in = row;
        if (info_.bitDepth == 16) {  // PDF samples are big-endian
            // Swapped into row_, since the caller's row is const.
            sampleLoops().swap16(row_.data(), row, row_.size() / 2);
            in = row_.data();
        }
        ++rowsWritten_;
        return deflated(stream_.addRow(in, output()));
    }

    bool finish() override {
        if (!error_.empty() || (pageOpen_ && !endPage())) return false;
        std::string kids;
        for (int p = 0; p < pages_; ++p) kids += std::to_string(pageObject(p)) + " 0 R ";
        if (!object(kPages, "<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages_) +
                                " >>\nendobj\n") ||
            !object(kCatalog, "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"))
            return false;
        // Noted before the table is written, because put() moves written_ on and startxref needs
        // the table's first byte.
        std::uint64_t xref = written_;
        std::string table = "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
        // Starts at 1, as the entry for object 0 is already in the text above. Each entry has to
        // be exactly 20 bytes, hence the ten-digit padding and the space before the newline.
        for (std::size_t i = 1; i < offsets_.size(); ++i) {
            char entry[24];
            std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                          static_cast<unsigned long long>(offsets_[i]));
            table += entry;
        }
        table += "trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root 1 0 R >>\nstartxref\n" +
                 std::to_string(xref) + "\n%%EOF\n";
        if (!put(table)) return false;
        if (!flushAll(file_)) return failIo();
        return true;
    }

private:
    // Called with the page's number already counted in pages_, hence pages_ - 1 below. pageOpen_
    // is cleared first, so a page that fails here isn't ended a second time.
    bool endPage() {
        pageOpen_ = false;
        if (rowsWritten_ != info_.height)
            return fail("the image has " + std::to_string(rowsWritten_) + " of its " +
                        std::to_string(info_.height) + " rows");
        if (!deflated(stream_.finish(output()))) return false;
        // Measured after the stream has given out its last bytes and before the newline ahead of
        // endstream, which isn't part of the data.
        std::uint64_t length = written_ - streamStart_;
        int first = pageObject(pages_ - 1);
        return put("\nendstream\nendobj\n") && object(first + 3, std::to_string(length) + "\nendobj\n");
    }

    // A failed write inside output() has already recorded its own reason; zlib is named only when
    // there is none.
    bool deflated(bool ok) {
        if (!ok && error_.empty()) fail("zlib: deflate failed");
        return ok;
    }

    FilteredStream::Output output() {
        return [this](const StreamPiece* pieces, int count) {
            for (int i = 0; i < count; ++i)
                if (pieces[i].size != 0 && !putBytes(pieces[i].data, pieces[i].size)) return false;
            return true;
        };
    }

    // The first of a page's objects; an ICC profile goes before them all.
    int pageObject(int page) const {
        return kFirstPageObject + (profile_.empty() ? 0 : 1) + page * kObjectsPerPage;
    }

    // The offset is noted before the first byte goes out. The slot for id must exist already, and
    // the body brings its own endobj.
    bool object(int id, const std::string& body) {
        offsets_[id] = written_;
        return put(std::to_string(id) + " 0 obj\n" + body);
    }

    bool put(const std::string& text) { return putBytes(text.data(), text.size()); }
    bool putBytes(const void* data, std::size_t size) {
        if (!writeAll(file_, data, size)) return failIo();
        written_ += size;
        return true;
    }

    ImageInfo info_;
    std::FILE* file_ = nullptr;
    // written_ runs on over all pages and is never reset; streamStart_ is its value where the
    // current page's image data begins.
    std::uint64_t written_ = 0, streamStart_ = 0;
    std::vector<std::uint64_t> offsets_;  // by object number; 0 is the free head
    int pages_ = 0;
    bool pageOpen_ = false;
    std::uint32_t rowsWritten_ = 0;
    // Its size is the length of a row at every depth; its contents are used only for swapped
    // 16-bit samples.
    std::vector<std::uint8_t> row_;
    FilteredStream stream_;
};

}  // namespace

std::unique_ptr<ImageWriter> makePdfWriter(const DeflateEncoding& encoding) {
    return std::make_unique<PdfWriter>(encoding);
}

}  // namespace quillon::host
