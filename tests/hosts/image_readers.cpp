/*
 * Decodes PNG, TIFF, PNM and PDF files into one common form, so that a test can compare samples
 * whatever the format. readImage picks the reader by the file's first bytes; each reader fills in
 * the header fields and then has unpackRow turn the raw rows into one integer per sample,
 * interleaved by channel. Bi-level samples come out with 1 as black in every format, which is why
 * the readers differ in the inversion they ask for. A reader that cannot decode its file returns
 * false with a reason in `error`. temporaryPath gives names in a folder of this process, removed
 * after the tests.
 */
#include "image_readers.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace quillon::host::test {

namespace {

// Unpacks one row of raw file samples, big-endian for 16 bits as PNG and PNM store them.
void unpackRow(const std::uint8_t* row, const DecodedImage& image, bool bigEndian, bool invertBits,
               std::vector<std::uint32_t>& out) {
    // Width, channels and bit depth have to be set in `image` before the call. Padding bits at the
    // end of a bi-level row lie beyond this count and are never looked at.
    std::size_t count = static_cast<std::size_t>(image.width) * image.channels;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t v;
        if (image.bitDepth == 1) {
            // The leftmost pixel is the highest bit: sample 10 is bit 5 of byte 1.
            v = (row[i / 8] >> (7 - i % 8)) & 1u;
            if (invertBits) v ^= 1u;
        } else if (image.bitDepth == 8) {
            v = row[i];
        } else {
            // Bytes 0x12 0x34 give 0x1234 big-endian and 0x3412 otherwise.
            v = bigEndian ? (row[2 * i] << 8 | row[2 * i + 1]) : (row[2 * i] | row[2 * i + 1] << 8);
        }
        // Appends, so calling once per row builds up the whole image in order.
        out.push_back(v);
    }
}

// Lives in readPng's frame, so the message is still there after the jump out of libpng.
struct PngReadState {
    std::string message;
};

void onPngError(png_structp png, png_const_charp message) {
    // The text is copied before the jump, which unwinds libpng's frames. libpng requires that this
    // handler does not return.
    static_cast<PngReadState*>(png_get_error_ptr(png))->message = message;
    png_longjmp(png, 1);
}

bool readPngRows(png_structp png, png_infop info, DecodedImage& image, std::vector<std::uint8_t>& raw) {
    // Returns here a second time, with a nonzero value, when libpng reports an error. A jump runs
    // no destructors, so the buffer and the image belong to the caller and this function keeps
    // only plain locals.
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    image.bitDepth = png_get_bit_depth(png, info);
    int type = png_get_color_type(png, info);
    // Palette and alpha types get -1; the rows are still read, and readPng refuses the image
    // afterwards.
    image.channels = type == PNG_COLOR_TYPE_RGB ? 3 : (type == PNG_COLOR_TYPE_GRAY ? 1 : -1);
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    // pHYs counts pixels per metre in whole numbers, so 300 dpi stored as 11811 comes back as
    // 299.9994; compare with a tolerance. Without a metric unit the resolution stays unset.
    if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER) {
        image.dpiX = resX * 0.0254;
        image.dpiY = resY * 0.0254;
    }
    png_color_8p bits = nullptr;
    if (png_get_sBIT(png, info, &bits) && bits != nullptr)
        image.significantBits = type == PNG_COLOR_TYPE_RGB ? bits->red : bits->gray;
    std::size_t rowBytes = png_get_rowbytes(png, info);
    raw.resize(rowBytes * image.height);
    for (std::uint32_t y = 0; y < image.height; ++y) png_read_row(png, raw.data() + y * rowBytes, nullptr);
    // Reads the chunks behind the pixels as well, so an error there also fails the file.
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

bool readPng(const std::string& path, DecodedImage& image, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot open " + path;
        return false;
    }
    PngReadState state;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, &onPngError, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    std::vector<std::uint8_t> raw;
    image = DecodedImage{};
    bool ok = readPngRows(png, info, image, raw);
    // Has to be asked before the structures are destroyed on the next line.
    std::size_t rowBytes = ok ? png_get_rowbytes(png, info) : 0;
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    // Both failures meet here after the cleanup. An unsupported colour type raises no libpng
    // error, so an empty message stands for that case.
    if (!ok || image.channels < 0) {
        error = "libpng: " + (state.message.empty() ? std::string("unexpected colour type") : state.message);
        return false;
    }
    for (std::uint32_t y = 0; y < image.height; ++y)
        unpackRow(raw.data() + y * rowBytes, image, true, true, image.samples);  // PNG's 0 is black
    return true;
}

bool readTiff(const std::string& path, DecodedImage& image, std::string& error) {
    // Silences libtiff's warnings for the whole process; its errors are still reported.
    TIFFSetWarningHandler(nullptr);
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) {
        error = "libtiff cannot open " + path;
        return false;
    }
    image = DecodedImage{};
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, spp = 1, photometric = 0, compression = 0, unit = RESUNIT_NONE;
    float resX = 0, resY = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // The defaulted getters supply the standard's value when a tag is absent, such as 1 bit per
    // sample or no compression.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    // Resolution is taken only when both edges are given and the unit is the inch; nothing is
    // converted from centimetres.
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &resX) && TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &resY) &&
        unit == RESUNIT_INCH) {
        image.dpiX = resX;
        image.dpiY = resY;
    }
    image.width = width;
    image.height = height;
    image.bitDepth = bits;
    image.channels = spp;
    switch (compression) {
        case COMPRESSION_NONE:
            image.compression = "none";
            break;
        case COMPRESSION_PACKBITS:
            image.compression = "packbits";
            break;
        case COMPRESSION_CCITTFAX4:
            image.compression = "g4";
            break;
        case COMPRESSION_LZW:
            image.compression = "lzw";
            break;
        case COMPRESSION_ADOBE_DEFLATE:
            image.compression = "deflate";
            break;
        default:
            // An unlisted scheme is given by its tag number, so a failed comparison still shows
            // what the file used.
            image.compression = std::to_string(compression);
    }
    // Bi-level files keep 1 = black only when white is 0.
    bool invert = bits == 1 && photometric == PHOTOMETRIC_MINISBLACK;
    // With separate planes a scanline is one channel's row, otherwise all channels interleaved;
    // the one buffer serves both layouts.
    std::vector<std::uint8_t> row(TIFFScanlineSize(tiff));
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    image.planar = planar == PLANARCONFIG_SEPARATE;
    bool ok = true;
    if (image.planar) {
        // One channel's rows after another's, into the interleaved layout.
        DecodedImage plane = image;
        // unpackRow multiplies the width by the channels, so it needs a one-channel description to
        // read a plane's row.
        plane.channels = 1;
        // Sized in advance, because each plane fills every third place of an RGB image instead of
        // appending.
        image.samples.assign(static_cast<std::size_t>(width) * height * image.channels, 0);
        for (int c = 0; c < image.channels && ok; ++c)
            for (std::uint32_t y = 0; y < height && ok; ++y) {
                ok = TIFFReadScanline(tiff, row.data(), y, static_cast<std::uint16_t>(c)) == 1;
                std::vector<std::uint32_t> samples;
                if (ok) unpackRow(row.data(), plane, false, invert, samples);
                // Sample (y * width + x) * channels + c: in an RGB image 4 wide, channel 1 of
                // pixel 2 in row 1 lands at (4 + 2) * 3 + 1 = 19.
                for (std::uint32_t x = 0; ok && x < width; ++x)
                    image.samples[(static_cast<std::size_t>(y) * width + x) * image.channels + c] =
                        samples[x];
            }
    }
    // Skipped for planar files, whose samples are already in place.
    for (std::uint32_t y = 0; y < height && ok && !image.planar; ++y) {
        ok = TIFFReadScanline(tiff, row.data(), y, 0) == 1;
        if (ok) unpackRow(row.data(), image, false, invert, image.samples);  // libtiff gives native order
    }
    TIFFClose(tiff);
    if (!ok) error = "libtiff cannot read the rows of " + path;
    return ok;
}

bool readPnm(const std::string& path, DecodedImage& image, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened gives no bytes, hence an empty magic word and the refusal below.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    image = DecodedImage{};
    std::size_t at = 0;
    // Gives the next word of the header, passing over blanks and comments. It leaves `at` on the
    // blank that ends the word, which the step to the samples relies on.
    auto word = [&]() {
        std::string text;
        for (;;) {
            while (at < bytes.size() && std::isspace(bytes[at])) ++at;
            if (at < bytes.size() && bytes[at] == '#') {
                std::string comment;
                while (at < bytes.size() && bytes[at] != '\n') comment += static_cast<char>(bytes[at++]);
                unsigned dpi = 0;
                // Searches from the end, so commas earlier in the comment do no harm: "# a, b, 300
                // dpi" gives 300.
                std::size_t comma = comment.rfind(", ");
                if (comma != std::string::npos && std::sscanf(comment.c_str() + comma, ", %u dpi", &dpi) == 1)
                    image.dpiX = image.dpiY = dpi;
                // More blanks or another comment may follow, so the skipping starts over.
                continue;
            }
            break;
        }
        while (at < bytes.size() && !std::isspace(bytes[at])) text += static_cast<char>(bytes[at++]);
        return text;
    };
    std::string magic = word();
    if (magic != "P4" && magic != "P5" && magic != "P6") {
        error = path + " is not a binary PNM";
        return false;
    }
    image.width = std::stoul(word());
    image.height = std::stoul(word());
    image.channels = magic == "P6" ? 3 : 1;
    image.bitDepth = 1;
    // P4 has no maximum value in its header; reading a word for it would eat into the pixels.
    if (magic != "P4") {
        image.maxValue = std::stoul(word());
        image.bitDepth = image.maxValue > 255 ? 16 : 8;
    }
    // Exactly one byte is skipped, since the first sample may itself have the value of a blank.
    ++at;  // the single blank after the header
    // Bi-level rows are padded to whole bytes: 13 pixels take 2.
    std::size_t rowBytes =
        image.bitDepth == 1 ? (image.width + 7) / 8
                            : static_cast<std::size_t>(image.width) * image.channels * (image.bitDepth / 8);
    if (bytes.size() < at + rowBytes * image.height) {
        error = path + " is shorter than its header says";
        return false;
    }
    for (std::uint32_t y = 0; y < image.height; ++y)
        unpackRow(bytes.data() + at + y * rowBytes, image, true, false, image.samples);
    return true;
}

namespace {

// The number after `key` in `dict`, or -1.
long dictionaryNumber(const std::string& dict, const std::string& key) {
    // The blank after the key keeps a longer key that starts the same from matching, and the
    // number begins right behind it.
    const std::size_t at = dict.find(key + " ");
    return at == std::string::npos ? -1 : std::stol(dict.substr(at + key.size() + 1));
}

bool inflateAll(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    // zlib declares its input pointer without const, though inflate doesn't write through it.
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    std::uint8_t piece[1 << 16];
    int result = Z_OK;
    // The unpacked size isn't known, so output is taken in pieces. A stream cut short ends the
    // loop too: inflate reports Z_BUF_ERROR once it can make no progress.
    while (result == Z_OK) {
        stream.next_out = piece;
        stream.avail_out = sizeof piece;
        result = inflate(&stream, Z_NO_FLUSH);
        // What is left of avail_out is the unused part of the piece; the last round usually fills
        // only some of it.
        out.insert(out.end(), piece, piece + (sizeof piece - stream.avail_out));
    }
    inflateEnd(&stream);
    // Only a stream that reached its own end marker counts, not one that merely ran out of input.
    return result == Z_STREAM_END;
}

// PNG's five row filters undone in place; rows are 1 + rowBytes bytes, the filter byte first.
bool unfilterRows(std::vector<std::uint8_t>& data, std::size_t rowBytes, std::size_t pixelBytes,
                  std::uint32_t rows, std::vector<std::uint8_t>& out) {
    // Checked first, because the row offsets below rely on exactly this size.
    if (data.size() != (rowBytes + 1) * rows) return false;
    // The row above the first one counts as zeros.
    std::vector<std::uint8_t> above(rowBytes, 0);
    for (std::uint32_t y = 0; y < rows; ++y) {
        const std::uint8_t filter = data[y * (rowBytes + 1)];
        std::uint8_t* row = data.data() + y * (rowBytes + 1) + 1;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            // `a` is the byte one pixel to the left, `b` the one above and `c` the one above `a`;
            // outside the row they are 0. Working left to right in place means that `a` is already
            // restored, as the filters need.
            const int a = i >= pixelBytes ? row[i - pixelBytes] : 0, b = above[i];
            const int c = i >= pixelBytes ? above[i - pixelBytes] : 0;
            int predicted = 0;
            switch (filter) {
                case 0:
                    break;
                case 1:
                    predicted = a;
                    break;
                case 2:
                    predicted = b;
                    break;
                case 3:
                    predicted = (a + b) / 2;
                    break;
                case 4: {
                    // Paeth's choice: the neighbour nearest to a + b - c, with ties going to a,
                    // then b. For a = 10, b = 20, c = 15 the estimate is 15, the distances are 5,
                    // 5 and 0, and c is taken.
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                    break;
                }
                default:
                    return false;
            }
            // The sum wraps at 256, as the filters are defined: 200 + 100 gives 44.
            row[i] = static_cast<std::uint8_t>(row[i] + predicted);
        }
        // The next row predicts from restored bytes, not from filtered ones.
        std::copy(row, row + rowBytes, above.begin());
        out.insert(out.end(), row, row + rowBytes);
    }
    return true;
}

}  // namespace

namespace {

// One page's image from its MediaBox on; `at` moves past its stream.
bool readPdfPage(const std::string& bytes, std::size_t& at, DecodedImage& image, std::string& error) {
    image = DecodedImage{};
    // Each search starts where the one before it matched. A failed one passes npos on, which makes
    // the later ones fail too, so a single check after all three is enough.
    const std::size_t box = bytes.find("/MediaBox [0 0 ", at);
    const std::size_t dictAt = bytes.find("/Subtype /Image", box);
    const std::size_t streamAt = bytes.find(">>\nstream\n", dictAt);
    if (box == std::string::npos || dictAt == std::string::npos || streamAt == std::string::npos) {
        error = "no page with an image";
        return false;
    }
    // Cut to this image's dictionary, so that a key missing here isn't found in a later page.
    const std::string dict = bytes.substr(dictAt, streamAt - dictAt);
    image.width = static_cast<std::uint32_t>(dictionaryNumber(dict, "/Width"));
    image.height = static_cast<std::uint32_t>(dictionaryNumber(dict, "/Height"));
    image.channels = dict.find("/DeviceRGB") != std::string::npos ? 3 : 1;
    image.bitDepth = static_cast<int>(dictionaryNumber(dict, "/BitsPerComponent"));
    double boxWidth = 0, boxHeight = 0;
    std::sscanf(bytes.c_str() + box, "/MediaBox [0 0 %lf %lf]", &boxWidth, &boxHeight);
    // A PDF box is in points, 72 to the inch: 2550 pixels across 612 points are 300 dpi.
    image.dpiX = image.width * 72.0 / boxWidth;
    image.dpiY = image.height * 72.0 / boxHeight;
    // The 10 is the length of ">>\nstream\n", so `start` is the first byte of the packed data.
    const std::size_t start = streamAt + 10, end = bytes.find("\nendstream", start);
    std::vector<std::uint8_t> inflated, raw;
    if (end == std::string::npos ||
        !inflateAll(reinterpret_cast<const std::uint8_t*>(bytes.data()) + start, end - start, inflated)) {
        error = "the image's stream does not inflate";
        return false;
    }
    // Moving past this stream lets the caller's next search find the next page instead of this one
    // again.
    at = end;
    const std::size_t rowBytes =
        image.bitDepth == 1 ? (image.width + 7) / 8
                            : static_cast<std::size_t>(image.width) * image.channels * (image.bitDepth / 8);
    // Values from 10 on mean PNG row filters. A missing key gives -1, so the data is then taken as
    // plain rows.
    if (dictionaryNumber(dict, "/Predictor") >= 10) {
        // The predictor has its own idea of the row's shape, which must equal the image's. The
        // filters' pixel step is at least one byte: a bi-level row 13 wide has 2 / 13 = 0, raised
        // to 1, while 16-bit RGB gives 6.
        if (dictionaryNumber(dict, "/Colors") != image.channels ||
            dictionaryNumber(dict, "/Columns") != static_cast<long>(image.width) ||
            !unfilterRows(inflated, rowBytes, std::max<std::size_t>(1, rowBytes / image.width), image.height,
                          raw)) {
            error = "the predictor's rows do not match the image";
            return false;
        }
    } else {
        raw = std::move(inflated);
    }
    // An exact match is required, as the loop below addresses each row by its offset.
    if (raw.size() != rowBytes * image.height) {
        error = "the image's samples are " + std::to_string(raw.size()) + " bytes";
        return false;
    }
    // DeviceGray's 0 is black unless /Decode [1 0] turns it round.
    const bool invert = image.bitDepth == 1 && dict.find("/Decode [1 0]") == std::string::npos;
    for (std::uint32_t y = 0; y < image.height; ++y)
        unpackRow(raw.data() + y * rowBytes, image, true, invert, image.samples);
    return true;
}

}  // namespace

bool readPdfPages(const std::string& path, std::vector<DecodedImage>& pages, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    pages.clear();
    // `at` advances only when a page is read; a failure leaves the function, so the loop can't
    // stay on one page.
    for (std::size_t at = 0; bytes.find("/MediaBox [0 0 ", at) != std::string::npos;) {
        // Added before it is read, so that the size is already the page's number, counted from 1,
        // in the error text.
        pages.emplace_back();
        if (!readPdfPage(bytes, at, pages.back(), error)) {
            error = path + ", page " + std::to_string(pages.size()) + ": " + error;
            return false;
        }
    }
    if (pages.empty()) error = path + " has no page with an image";
    return !pages.empty();
}

bool readPdf(const std::string& path, DecodedImage& image, std::string& error) {
    std::vector<DecodedImage> pages;
    if (!readPdfPages(path, pages, error)) return false;
    // Only the first page is returned, but all were decoded, so a damaged later page fails the
    // call.
    image = std::move(pages.front());
    return true;
}

bool readImage(const std::string& path, DecodedImage& image, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    // Zeros stand in for bytes that a short or absent file doesn't give; such a file falls through
    // to readPnm, which reports it.
    char head[4] = {};
    in.read(head, 4);
    if (head[0] == '\x89' && head[1] == 'P') return readPng(path, image, error);
    if (head[0] == '%' && head[1] == 'P') return readPdf(path, image, error);
    if ((head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M'))
        return readTiff(path, image, error);
    return readPnm(path, image, error);
}

namespace {

// The process number keeps test programs running side by side out of each other's files.
std::string processFolder() { return ::testing::TempDir() + "quillon-tools-" + std::to_string(getpid()); }

// Each test process works in a folder of its own and removes it at the end.
class TemporaryFolder : public ::testing::Environment {
public:
    void TearDown() override { std::filesystem::remove_all(processFolder()); }
};

::testing::Environment* const temporaryFolder = ::testing::AddGlobalTestEnvironment(new TemporaryFolder);

}  // namespace

std::string temporaryPath(const std::string& name) {
    // Does nothing if the folder is already there. The file itself isn't created, and the same
    // name gives the same path again within a process.
    std::filesystem::create_directories(processFolder());
    return processFolder() + "/" + name;
}

}  // namespace quillon::host::test
