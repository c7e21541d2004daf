// Every writer, read back with the libraries (PDF with a reader of the test's own):
// dimensions, depth, resolution and pixels.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

#include "image_readers.h"
#include "writers/image_writer.h"

namespace quillon::host::test {
namespace {

// One writer set-up under test. make is a factory because every round trip needs a writer of its
// own. The name goes into the temporary file's name and the test's name, and its text also picks
// the format-specific checks in ReadsBackExactly.
struct WriterCase {
    const char* name;
    std::function<std::unique_ptr<ImageWriter>()> make;
    const char* extension;
};

// One picture's shape. The pixels are not stored: sampleAt computes them from info both when
// writing and when comparing.
struct ImageCase {
    const char* name;
    ImageInfo info;
};

// A pattern that differs in every sample and uses the extremes of the range.
std::uint32_t sampleAt(const ImageInfo& info, std::uint32_t x, std::uint32_t y, int c) {
    // Row 0 begins 1, 0, 0, 1, 0, 1, 0, 0, which rowOf packs into the byte 0x94.
    if (info.bitDepth == 1) return (x * 7 + y * 3) % 5 < 2 ? 1 : 0;
    // maxValue 0 stands for the full range of the depth; with 4095 set, a 16-bit image keeps its
    // samples within 0 to 4095.
    std::uint32_t top = info.maxValue != 0 ? info.maxValue : (info.bitDepth == 16 ? 65535u : 255u);
    // The first column carries the extremes: 0 in even rows, top in odd ones.
    if (x == 0) return y % 2 == 0 ? 0 : top;
    // The products wrap modulo 2^32, which is well defined for unsigned values, so writing and
    // checking compute the same number. For x = 1, y = 0, c = 0 and top = 255 the result is 177.
    return (x * 2654435761u + y * 40503u + static_cast<std::uint32_t>(c) * 977u) % (top + 1);
}

// The row in the layout writers take: packed 1 = black, native 16-bit, interleaved colour.
std::vector<std::uint8_t> rowOf(const ImageInfo& info, std::uint32_t y) {
    // The zero fill matters for bi-level rows: the loop below sets black bits but clears none, so
    // white pixels and the spare bits of the last byte rely on it.
    std::vector<std::uint8_t> row(rowBytes(info), 0);
    for (std::uint32_t x = 0; x < info.width; ++x) {
        for (int c = 0; c < info.channels; ++c) {
            std::uint32_t v = sampleAt(info, x, y, c);
            // Counted in samples, not bytes: pixel 2, channel 1 of an RGB row is sample 7, which
            // at 16 bits takes bytes 14 and 15.
            std::size_t i = static_cast<std::size_t>(x) * info.channels + c;
            if (info.bitDepth == 1) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
                if (v != 0) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            } else if (info.bitDepth == 8) {
                row[i] = static_cast<std::uint8_t>(v);
            } else {
                // Low byte first, which is the native order on a little-endian machine.
                row[2 * i] = static_cast<std::uint8_t>(v);
                row[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
            }
        }
    }
    return row;
}

// Builds an ImageInfo with the same resolution both ways. A maxValue of 0 makes sampleAt use the
// whole range of the depth.
ImageInfo make(std::uint32_t w, std::uint32_t h, int channels, int depth, std::uint32_t dpi, int sbit = 0,
               std::uint32_t maxValue = 0) {
    ImageInfo info;
    info.width = w;
    info.height = h;
    info.channels = channels;
    info.bitDepth = depth;
    info.dpiX = info.dpiY = dpi;
    info.significantBits = sbit;
    info.maxValue = maxValue;
    return info;
}

// GoogleTest finds these overloads by argument-dependent lookup, so they must stay in the
// namespace of the two structs. With them a failing case is shown by its name rather than by a
// dump of its bytes.
void PrintTo(const WriterCase& c, std::ostream* out) { *out << c.name; }
void PrintTo(const ImageCase& c, std::ostream* out) { *out << c.name; }

class WriterRoundTrip : public ::testing::TestWithParam<std::tuple<WriterCase, ImageCase>> {};

// Writes the generated picture to a temporary file, decodes it again and compares the metadata
// first, then each sample. The decoder is told nothing but the path, so whatever it reports must
// have come from the file.
TEST_P(WriterRoundTrip, ReadsBackExactly) {
    const auto& [writerCase, imageCase] = GetParam();
    const ImageInfo& info = imageCase.info;
    std::string path = temporaryPath(std::string("roundtrip_") + writerCase.name + "_" + imageCase.name +
                                     writerCase.extension);
    std::unique_ptr<ImageWriter> writer = writerCase.make();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(writer->open(file, info)) << writer->error();
    // Where the writer offers its own memory for a row, every other row is made there.
    for (std::uint32_t y = 0; y < info.height; ++y) {
        const std::vector<std::uint8_t> row = rowOf(info, y);
        // A null slot means the writer offers no memory, and the row goes in from the test's own
        // vector. Odd rows take that way in any case, so a writer with slots has to cope with both
        // kinds in turn.
        std::uint8_t* slot = y % 2 == 0 ? writer->rowSlot() : nullptr;
        if (slot != nullptr) std::copy(row.begin(), row.end(), slot);
        ASSERT_TRUE(writer->writeRow(slot != nullptr ? slot : row.data())) << "row " << y;
    }
    // finish has to succeed while the file is still open; the test opened the file and closes it
    // itself, and reading starts after fclose has flushed it.
    ASSERT_TRUE(writer->finish()) << writer->error();
    ASSERT_EQ(std::fclose(file), 0);

    DecodedImage image;
    std::string error;
    ASSERT_TRUE(readImage(path, image, error)) << error;
    std::remove(path.c_str());
    EXPECT_EQ(image.width, info.width);
    EXPECT_EQ(image.height, info.height);
    EXPECT_EQ(image.channels, info.channels);
    EXPECT_EQ(image.bitDepth, info.bitDepth);
    // The tolerance is for formats that round the resolution. PNG stores whole pixels per metre:
    // 300 dpi is 11811.02, kept as 11811, which reads back as about 299.9994.
    EXPECT_NEAR(image.dpiX, info.dpiX, 0.05);
    EXPECT_NEAR(image.dpiY, info.dpiY, 0.05);
    std::string writerName = writerCase.name;
    // Matches every writer case with "png" in its name; the other formats are not asked for
    // significantBits.
    if (writerName.find("png") != std::string::npos) {
        EXPECT_EQ(image.significantBits, info.significantBits);
    }
    // The maximum is compared for PNM alone and only where the image sets one, as grey16_raw does
    // with 4095.
    if (writerName == "pnm" && info.maxValue != 0) {
        EXPECT_EQ(image.maxValue, info.maxValue);
    }
    // rfind at position 0 is a prefix test, so it covers all the TIFF cases. Bi-level pages must
    // come out as Group 4 whatever deflate settings the writer was given.
    if (writerName.rfind("tiff", 0) == 0) {
        EXPECT_EQ(image.compression, info.bitDepth == 1 ? "g4" : "deflate");
    }
    // The order of the condition matters: the counter rises for wrong samples alone, and goes on
    // rising after the fifth, so the log stays short while the total is still exact.
    int mismatches = 0;
    for (std::uint32_t y = 0; y < info.height; ++y)
        for (std::uint32_t x = 0; x < info.width; ++x)
            for (int c = 0; c < info.channels; ++c)
                if (image.at(x, y, c) != sampleAt(info, x, y, c) && ++mismatches <= 5)
                    ADD_FAILURE() << "sample " << x << "," << y << "," << c << " is " << image.at(x, y, c)
                                  << ", written " << sampleAt(info, x, y, c);
    EXPECT_EQ(mismatches, 0);
}

// Sets the three fields the cases vary and leaves the rest at their defaults; the run-length and
// up-filter cases switch on their flag afterwards.
DeflateEncoding deflateEncoding(int level, unsigned workers, std::size_t blockBytes) {
    DeflateEncoding encoding;
    encoding.level = level;
    encoding.workers = workers;
    encoding.blockBytes = blockBytes;
    return encoding;
}

// PNG, TIFF and PDF: the settings makeWriter gives them; deflate on the caller's thread; every
// row a block of its own on three threads (blocks finish out of order and the stream is joined
// from many pieces); stored and smallest.
const WriterCase kWriters[] = {
    {"png", [] { return makeWriter(FileFormat::Png); }, ".png"},
    {"png_inline", [] { return makePngWriter(deflateEncoding(6, 0, 1 << 20)); }, ".png"},
    {"png_row_blocks", [] { return makePngWriter(deflateEncoding(2, 3, 1)); }, ".png"},
    {"png_stored", [] { return makePngWriter(deflateEncoding(0, 2, 4096)); }, ".png"},
    {"png_smallest", [] { return makePngWriter(deflateEncoding(9, 2, 1 << 20)); }, ".png"},
    {"png_runs_row_blocks",
     [] {
         DeflateEncoding runs = deflateEncoding(1, 3, 1);
         runs.runLength = true;
         return makePngWriter(runs);
     },
     ".png"},
    {"png_up_only",
     [] {
         DeflateEncoding up = deflateEncoding(4, 2, 4096);
         up.upFilterOnly = true;
         return makePngWriter(up);
     },
     ".png"},
    {"tiff", [] { return makeWriter(FileFormat::Tiff); }, ".tif"},
    {"tiff_row_strips", [] { return makeTiffWriter(deflateEncoding(6, 3, 1)); }, ".tif"},
    {"tiff_inline", [] { return makeTiffWriter(deflateEncoding(1, 0, 4096)); }, ".tif"},
    {"pnm", makePnmWriter, ".pnm"},
    {"pdf", [] { return makeWriter(FileFormat::Pdf); }, ".pdf"},
    {"pdf_row_blocks", [] { return makePdfWriter(deflateEncoding(6, 3, 1)); }, ".pdf"},
    {"pdf_inline", [] { return makePdfWriter(deflateEncoding(9, 0, 4096)); }, ".pdf"},
};

// Odd widths leave a partly used last byte in bi-level rows; a tall image spans several
// strips and IDAT chunks.
const ImageCase kImages[] = {
    {"bilevel13", make(13, 7, 1, 1, 300)},
    {"bilevel_tall", make(301, 700, 1, 1, 600)},
    {"grey8", make(17, 5, 1, 8, 150)},
    {"grey8_tall", make(640, 300, 1, 8, 1200)},
    {"grey16_scaled", make(9, 4, 1, 16, 600, 12)},
    {"grey16_raw", make(9, 4, 1, 16, 600, 0, 4095)},
    {"rgb8", make(11, 6, 3, 8, 75)},
    {"rgb16", make(5, 3, 3, 16, 2400, 10)},
    // More than a megabyte, in rows that do not divide it: the PNM writer's blocks.
    {"rgb8_large", make(1367, 300, 3, 8, 300)},
    {"rgb16_large", make(701, 300, 3, 16, 300, 12)},
};

// Pairs each of the 14 writers with each of the 10 images, 140 tests in all. A new entry in either
// table is picked up here without further changes.
INSTANTIATE_TEST_SUITE_P(All, WriterRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kWriters), ::testing::ValuesIn(kImages)),
                         [](const auto& info) {
                             // GoogleTest requires these names to be unique and made of letters,
                             // digits and underscores, which therefore holds for the names in both
                             // tables too. The writer comes first, as in png_inline_grey8.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// libtiff finds the profile the TIFF writer embeds (InterColorProfile, tag 34675), in a
// deflated grey file and a Group 4 one alike.
TEST(TiffProfile, TheWriterEmbedsTheIccProfile) {
    // Zero bytes at the start and the end: code that took the profile for a C string would lose
    // some of the nine bytes.
    const std::vector<std::uint8_t> profile = {0, 0, 0, 7, 'a', 'b', 'c', 0xFF, 0};
    const ImageCase images[] = {{"grey8", make(9, 4, 1, 8, 300)}, {"bilevel", make(13, 4, 1, 1, 300)}};
    for (const ImageCase& w : images) {
        const ImageInfo& info = w.info;
        std::unique_ptr<ImageWriter> writer = makeWriter(FileFormat::Tiff);
        // The profile is handed over before open, and with it before any row.
        writer->embedProfile(profile);
        const std::string path = temporaryPath(std::string("profile_") + w.name + ".tif");
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(writer->open(file, info)) << writer->error();
        // The row is a temporary that is gone once the statement ends, so the writer may not hold
        // on to the pointer after writeRow returns.
        for (std::uint32_t y = 0; y < info.height; ++y) ASSERT_TRUE(writer->writeRow(rowOf(info, y).data()));
        ASSERT_TRUE(writer->finish()) << writer->error();
        ASSERT_EQ(std::fclose(file), 0);
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tiff, nullptr) << w.name;
        std::uint32_t size = 0;
        void* data = nullptr;
        // size and data are filled in by libtiff. The memory stays the library's and is valid
        // until TIFFClose, which is why the comparison comes before the close.
        ASSERT_EQ(TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &size, &data), 1) << w.name;
        EXPECT_EQ(std::vector<std::uint8_t>(static_cast<std::uint8_t*>(data),
                                            static_cast<std::uint8_t*>(data) + size),
                  profile)
            << w.name;
        // Closed before the removal, since Windows refuses to delete a file that is open in the
        // usual way.
        TIFFClose(tiff);
        std::remove(path.c_str());
    }
}

// Colour TIFF as three planes: each channel's rows in turn, read back as the same pixels.
TEST(PlanarTiff, ChannelsWrittenOneAfterAnotherReadBackExactly) {
    const WriterCase writers[] = {
        {"tiff", [] { return makeWriter(FileFormat::Tiff); }, ".tif"},
        {"tiff_row_strips", [] { return makeTiffWriter(deflateEncoding(1, 3, 1)); }, ".tif"},
    };
    // 700 rows of 301 pixels span several strips per plane, the last one short.
    for (const WriterCase& w : writers)
        for (ImageInfo info : {make(301, 700, 3, 8, 600), make(5, 3, 3, 16, 2400, 10)}) {
            // info is the loop's own copy, so the flag can be set here; the writer has to see it
            // at open.
            info.planar = true;
            std::unique_ptr<ImageWriter> writer = w.make();
            ASSERT_TRUE(writer->takesPlanes()) << w.name;
            const std::string path =
                temporaryPath(std::string("planar_") + w.name + std::to_string(info.bitDepth) + ".tif");
            std::FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(file, nullptr);
            ASSERT_TRUE(writer->open(file, info)) << writer->error();
            // One byte per sample at 8 bits, two at 16.
            const std::size_t bytes = static_cast<std::size_t>(info.bitDepth / 8);
            for (int c = 0; c < 3; ++c)
                for (std::uint32_t y = 0; y < info.height; ++y) {
                    // A planar row holds one channel: 301 bytes for the 8-bit image, where an
                    // interleaved row would take 903.
                    std::vector<std::uint8_t> row(info.width * bytes);
                    for (std::uint32_t x = 0; x < info.width; ++x) {
                        const std::uint32_t v = sampleAt(info, x, y, c);
                        row[x * bytes] = static_cast<std::uint8_t>(v);
                        if (bytes == 2) row[x * bytes + 1] = static_cast<std::uint8_t>(v >> 8);
                    }
                    // No call says which plane a row belongs to; the order alone does. The tall
                    // image takes 2100 calls, rows 0 to 699 being channel 0, the next 700 channel
                    // 1, and so on.
                    ASSERT_TRUE(writer->writeRow(row.data())) << writer->error();
                }
            ASSERT_TRUE(writer->finish()) << writer->error();
            ASSERT_EQ(std::fclose(file), 0);
            DecodedImage image;
            std::string error;
            ASSERT_TRUE(readImage(path, image, error)) << error;
            std::remove(path.c_str());
            // The pixels alone would not show the layout, as an interleaved file could hold the
            // same ones, so the flag is checked as well.
            EXPECT_TRUE(image.planar) << w.name;
            ASSERT_EQ(image.channels, 3);
            int mismatches = 0;
            for (std::uint32_t y = 0; y < info.height; ++y)
                for (std::uint32_t x = 0; x < info.width; ++x)
                    for (int c = 0; c < 3; ++c)
                        if (image.at(x, y, c) != sampleAt(info, x, y, c)) ++mismatches;
            EXPECT_EQ(mismatches, 0) << w.name << ", " << info.bitDepth << "-bit";
        }
}

// Group 4 codes every run length both colours have, make-up codes and the long ones above
// 2560 among them, and rows that follow the one above closely (vertical and pass modes) or not
// at all: libtiff reads back every pixel.
TEST(Tiff, GroupFourCodesEveryRunLength) {
    const std::uint32_t width = 6000;
    std::vector<std::vector<bool>> rows;
    // A fixed seed: the generator's sequence is laid down by the C++ standard, so a failure comes
    // back with the same rows.
    std::mt19937 random(5);
    // Runs of 0 to 2700 pixels, each length white and then black, row after row.
    std::vector<bool> pixels;
    // Adds up to 7,292,700 pixels. Length 0 adds nothing. The runs are laid end to end without
    // regard to rows, so many are cut at a row's end and go on in the next.
    for (std::size_t length = 0; length <= 2700; ++length) {
        pixels.insert(pixels.end(), length, false);
        pixels.insert(pixels.end(), length, true);
    }
    for (std::size_t at = 0; at < pixels.size(); at += width) {
        // Starts all white because the pixels do not fill the last row: 1216 rows are needed, and
        // the last gets 2700 pixels from the list, with white after them.
        std::vector<bool> row(width, false);
        std::copy(
            pixels.begin() + static_cast<std::ptrdiff_t>(at),
            pixels.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(at + width, pixels.size())),
            row.begin());
        rows.push_back(row);
    }
    for (int r = 0; r < 40; ++r) {  // the row above shifted a little, or noise
        // A copy of the latest row, so changes build up from row to row; the three rows after a
        // noisy one are shifted noise.
        std::vector<bool> row = rows.back();
        if (r % 4 == 3) {
            for (std::size_t x = 0; x < width; ++x) row[x] = random() % 2 == 0;
        } else {
            // 0 to 6 pixels to the left, with those pushed out coming back at the right end. A
            // shift of 0 repeats the row above exactly.
            const std::size_t shift = random() % 7;
            std::rotate(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(shift), row.end());
        }
        rows.push_back(row);
    }
    // The height is taken once all rows exist: 1216 of runs and 40 derived ones, 1256 in all.
    ImageInfo info = make(width, static_cast<std::uint32_t>(rows.size()), 1, 1, 300);
    const std::string path = temporaryPath("g4_runs.tif");
    std::unique_ptr<ImageWriter> writer = makeWriter(FileFormat::Tiff);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(writer->open(file, info)) << writer->error();
    for (const std::vector<bool>& row : rows) {
        std::vector<std::uint8_t> packed(rowBytes(info), 0);
        for (std::uint32_t x = 0; x < width; ++x)
            if (row[x]) packed[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        ASSERT_TRUE(writer->writeRow(packed.data()));
    }
    ASSERT_TRUE(writer->finish()) << writer->error();
    ASSERT_EQ(std::fclose(file), 0);
    DecodedImage image;
    std::string error;
    ASSERT_TRUE(readTiff(path, image, error)) << error;
    std::remove(path.c_str());
    // Without this check a file in another lossless compression would pass the pixel comparison
    // too.
    EXPECT_EQ(image.compression, "g4");
    // ASSERT ends the test at the first wrong pixel; one coding error could otherwise spoil the
    // rest of the page and flood the log.
    for (std::uint32_t y = 0; y < info.height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            ASSERT_EQ(image.at(x, y), rows[y][x] ? 1u : 0u) << "pixel " << x << " of row " << y;
}

}  // namespace
}  // namespace quillon::host::test
