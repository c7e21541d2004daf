// Document files: the one PNG reader of both builds decides the hard cases as libpng does, the
// same on both, and on Linux gives what libpng gives for every colour type, depth and
// interlace; PNM files; and a file laid on the bed.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <png.h>
#endif

#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "device_fixture.h"
#include "image_file.h"
#if !defined(_WIN32)
#include "png_reference.h"
#endif

namespace talvex::test {
namespace {

// PNG stores its integers with the high byte first, so the shift runs from 24 down to 0.
void put32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A PNG made by hand, chunk by chunk, for headers no writer would produce.
Bytes handMadePng(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colourType,
                  const Bytes& imageData, const Bytes& palette = {}) {
    // The eight signature bytes that open every PNG file.
    Bytes file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Appends one chunk: length, type, data, checksum. The length counts the data alone, while the
    // checksum covers type and data, which is why start is taken after the length is written.
    auto chunk = [&](const char* type, const Bytes& data) {
        put32(file, static_cast<std::uint32_t>(data.size()));
        const std::size_t start = file.size();
        file.insert(file.end(), type, type + 4);
        file.insert(file.end(), data.begin(), data.end());
        put32(file,
              static_cast<std::uint32_t>(crc32(0, &file[start], static_cast<uInt>(file.size() - start))));
    };
    Bytes header;
    put32(header, width);
    put32(header, height);
    // After depth and colour type come compression, filter and interlace method, all 0, which
    // makes the 13 bytes of an IHDR.
    header.insert(header.end(), {depth, colourType, 0, 0, 0});
    chunk("IHDR", header);
    if (!palette.empty()) chunk("PLTE", palette);
    chunk("IDAT", imageData);
    chunk("IEND", {});
    return file;
}

// Compresses to a zlib stream, the form IDAT holds. The size goes in as the room available and
// comes back as the bytes used, so the buffer is cut to it afterwards.
Bytes deflated(const Bytes& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    EXPECT_EQ(compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
    out.resize(size);
    return out;
}

// Headers that promise what the file does not hold are refused before anything of their size is
// allocated, by both readers; under the sanitizers an overrun or a wrapped size would show here.
TEST(DocumentFiles, HostilePngHeadersAreRefused) {
    // Far too little data for the images promised below, so a reader that trusted the header would
    // run out of input.
    const Bytes tiny = deflated(Bytes(64, 0));
    struct Case {
        const char* name;
        Bytes file;
        const char* error;  // the reader's, and libpng's through the same size checks unless its own
        bool libpngOwnWords;
    };
    // The sizes sit around the limits of 32-bit counts. 11000 x 11000 pixels of 8 bytes are
    // 968,000,000 bytes, and 20000 x 20000 are 3,200,000,000, more than a signed 32-bit number
    // holds. A single row of 0x7FFFFFFF such pixels takes over 17,000,000,000 bytes. The 4000 x
    // 4000 image is of an acceptable size, so it fails for its missing data instead.
    const Case cases[] = {
        {"palette of depth 0", handMadePng(8, 8, 0, 3, tiny, Bytes(6, 0)), "header not understood", true},
        {"grey of depth 3", handMadePng(8, 8, 3, 0, tiny), "header not understood", true},
        {"11000 x 11000 RGBA, 16 bits", handMadePng(11000, 11000, 16, 6, tiny),
         "larger than the emulator takes", false},
        {"20000 x 20000 RGBA, 16 bits", handMadePng(20000, 20000, 16, 6, tiny),
         "larger than the emulator takes", false},
        {"4000 x 4000 grey, 64 bytes of data", handMadePng(4000, 4000, 8, 0, tiny), "cut short", false},
        {"rows of more bytes than 32 bits count", handMadePng(0x7FFFFFFF, 2, 16, 6, tiny),
         "header not understood", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Raster r;
        std::string error;
        EXPECT_FALSE(decodePng(c.file, r, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
#if !defined(_WIN32)
        error.clear();
        EXPECT_FALSE(referencePng(c.file, r, error));
        // Where libpng rejects the header by itself the wording is its own, so only the refusal is
        // compared.
        if (!c.libpngOwnWords) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
#endif
    }
    // The same hand-made file with its data is read.
    Raster r;
    std::string error;
    EXPECT_TRUE(decodePng(handMadePng(3, 1, 8, 0, deflated({0, 10, 20, 30})), r, error)) << error;
    // The leading 0 of the row is its filter type, not a sample. Samples of 8 bits are widened by
    // 257, which takes 255 to exactly 65535.
    EXPECT_EQ(r.samples, (std::vector<std::uint16_t>{10 * 257, 20 * 257, 30 * 257}));
}

// A PNG from its chunks, in the order given, each with its checksum or a wrong one.
struct ChunkSpec {
    // Exactly four characters are copied from here and no terminator is written, so the string
    // must have at least four.
    const char* type;
    Bytes data;
    bool wrongChecksum = false;
};

// Adds nothing but the signature: a missing IEND, a repeated IHDR or a chunk out of place reaches
// the reader just as the list gives it.
Bytes pngOf(const std::vector<ChunkSpec>& chunks) {
    Bytes file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (const ChunkSpec& c : chunks) {
        put32(file, static_cast<std::uint32_t>(c.data.size()));
        const std::size_t start = file.size();
        file.insert(file.end(), c.type, c.type + 4);
        file.insert(file.end(), c.data.begin(), c.data.end());
        const auto crc =
            static_cast<std::uint32_t>(crc32(0, &file[start], static_cast<uInt>(file.size() - start)));
        // Flipping one bit is enough, and the data stays intact, so a refusal can come only from
        // the checksum.
        put32(file, c.wrongChecksum ? crc ^ 1 : crc);
    }
    return file;
}

// The defaults describe an 8-bit grey image. Compression and filter method are parameters because
// the only value PNG defines for either is 0, and the cases try 1. The last byte, the interlace
// method, stays 0.
ChunkSpec header(std::uint32_t width, std::uint32_t height, std::uint8_t depth = 8,
                 std::uint8_t colourType = 0, std::uint8_t compression = 0, std::uint8_t filter = 0) {
    Bytes data;
    put32(data, width);
    put32(data, height);
    data.insert(data.end(), {depth, colourType, compression, filter, 0});
    return {"IHDR", data};
}

// The same density is written for both axes. Unit 1 means pixels per metre; with unit 0 the
// numbers give only an aspect ratio and no resolution.
ChunkSpec resolution(std::uint32_t pixelsPerMetre, std::uint8_t unit = 1) {
    Bytes data;
    put32(data, pixelsPerMetre);
    put32(data, pixelsPerMetre);
    data.push_back(unit);
    return {"pHYs", data};
}

// The cases where the two readers of earlier builds disagreed, and their neighbours, each
// decided as libpng decides it; the same verdict and image on both builds.
TEST(DocumentFiles, HardCasesAreDecidedAsLibpngDecidesThem) {
    // A 3 x 2 grey image, a 3 x 2 image of 2-bit palette indices 0 1 2 / 3 2 1, one RGB pixel.
    const Bytes greyRows = {0, 10, 20, 30, 0, 40, 50, 60};
    // Each row starts with filter type 0. The indices are packed from the high bits down: 0x1B is
    // 00 01 10 11, read as 0 1 2, and 0xE4 is 11 10 01 00, read as 3 2 1. The fourth pair in each
    // byte is padding, as the image is three pixels wide.
    const Bytes indexRows = {0, 0x1B, 0, 0xE4};
    // Black, red, green and blue, in index order.
    const Bytes palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    const ChunkSpec grey = header(3, 2), indexed = header(3, 2, 2, 3), rgb = header(1, 1, 8, 2);
    const ChunkSpec greyData{"IDAT", deflated(greyRows)}, indexData{"IDAT", deflated(indexRows)};
    const ChunkSpec rgbData{"IDAT", deflated({0, 1, 2, 3})}, end{"IEND", {}}, text{"tEXt", {'a', 0, 'b'}};
    const ChunkSpec plte{"PLTE", palette}, plte257{"PLTE", Bytes(3 * 257, 0)};
    const Bytes greyStream = deflated(greyRows);
    // A zlib stream ends in a 4-byte Adler-32 checksum. Splitting it off lets a case leave it out,
    // damage it or put it in an IDAT of its own.
    const Bytes streamHead(greyStream.begin(), greyStream.end() - 4),
        adler(greyStream.end() - 4, greyStream.end());
    // Entries 4 to 255 are filler that no 2-bit index can reach, so the image must come out as
    // with the short palette.
    Bytes longPalette = palette;
    longPalette.resize(3 * 256, 0x77);
    Bytes wrongAdler = greyStream;
    wrongAdler.back() ^= 1;

    // What the reader has to produce: a refusal, or one of the pictures spelled out in the switch
    // below.
    enum class Image { refused, grey, indexed, indexedPastPalette, rgb, zeros };
    struct Case {
        const char* name;
        std::vector<ChunkSpec> chunks;
        Image image;
        double dpi = 0;  // from pHYs; 0 when the file gives none the emulator takes
    };
    // Each case differs from a readable file in one respect, so the verdict can be traced to it.
    // The oversized images carry all their data, for instance 2,000,001 bytes for a row of
    // 2,000,000 samples and its filter byte, so that they are refused for their size and not as
    // cut short. The resolutions follow from 0.0254 metre to the inch: 11811 * 0.0254 = 299.9994
    // dpi, and 787402 * 0.0254 = 20000.01 dpi, just over the limit.
    const Case cases[] = {
        {"pHYs twice: the first counts",
         {grey, resolution(11811), resolution(23622), greyData, end},
         Image::grey,
         299.9994},
        {"pHYs after IDAT: never read", {grey, greyData, resolution(23622), end}, Image::grey},
        {"compression method 1", {header(3, 2, 8, 0, 1), greyData, end}, Image::refused},
        {"filter method 1", {header(3, 2, 8, 0, 0, 1), greyData, end}, Image::refused},
        {"an unknown critical chunk", {grey, {"ABCD", {1}}, greyData, end}, Image::refused},
        {"an unknown critical chunk after the image data", {grey, greyData, {"ABCD", {1}}, end}, Image::grey},
        {"an unknown ancillary chunk before IHDR", {{"abCd", {1}}, grey, greyData, end}, Image::grey},
        {"a known ancillary chunk before IHDR", {text, grey, greyData, end}, Image::refused},
        {"pHYs before IHDR", {resolution(11811), grey, greyData, end}, Image::refused},
        {"IDAT before IHDR", {greyData, grey, end}, Image::refused},
        {"the image data split by another chunk",
         {grey,
          {"IDAT", Bytes(greyStream.begin(), greyStream.begin() + 5)},
          text,
          {"IDAT", Bytes(greyStream.begin() + 5, greyStream.end())},
          end},
         Image::refused},
        {"a stray IDAT after another chunk, the image whole before it",
         {grey, greyData, text, {"IDAT", {1, 2}}, end},
         Image::grey},
        {"a palette image", {indexed, plte, indexData, end}, Image::indexed},
        {"PLTE of 256 entries in a 2-bit image: the first 4 count",
         {indexed, {"PLTE", longPalette}, indexData, end},
         Image::indexed},
        {"PLTE after IDAT in a palette image", {indexed, indexData, plte, end}, Image::refused},
        {"PLTE after IDAT in a colour image", {rgb, rgbData, plte, end}, Image::rgb},
        {"PLTE of 257 entries in a palette image", {indexed, plte257, indexData, end}, Image::refused},
        {"PLTE of 257 entries in a colour image: ignored", {rgb, plte257, rgbData, end}, Image::rgb},
        {"PLTE of 13 bytes in a palette image",
         {indexed, {"PLTE", Bytes(13, 0)}, indexData, end},
         Image::refused},
        {"PLTE twice", {indexed, plte, plte, indexData, end}, Image::refused},
        {"an empty PLTE in a colour image", {rgb, {"PLTE", {}}, rgbData, end}, Image::refused},
        {"PLTE in a grey image: ignored", {grey, plte, greyData, end}, Image::grey},
        {"no PLTE in a palette image", {indexed, indexData, end}, Image::refused},
        {"palette indices past the PLTE: black",
         {indexed, {"PLTE", Bytes(palette.begin(), palette.begin() + 6)}, indexData, end},
         Image::indexedPastPalette},
        {"width 2,000,000", {header(2000000, 1), {"IDAT", deflated(Bytes(2000001, 0))}, end}, Image::refused},
        {"height 2,000,000",
         {header(1, 2000000), {"IDAT", deflated(Bytes(4000000, 0))}, end},
         Image::refused},
        {"width 1,000,000", {header(1000000, 1), {"IDAT", deflated(Bytes(1000001, 0))}, end}, Image::zeros},
        {"no IEND", {grey, greyData}, Image::grey},
        {"IEND before IDAT", {grey, end, greyData}, Image::refused},
        {"IHDR twice", {grey, grey, greyData, end}, Image::refused},
        {"more inflated data than the image needs",
         {grey, {"IDAT", deflated({0, 10, 20, 30, 0, 40, 50, 60, 0, 1})}, end},
         Image::grey},
        {"too little image data", {grey, {"IDAT", deflated({0, 10, 20, 30, 0, 40})}, end}, Image::refused},
        {"the stream's end missing", {grey, {"IDAT", streamHead}, end}, Image::refused},
        {"a wrong Adler checksum in the last IDAT", {grey, {"IDAT", wrongAdler}, end}, Image::refused},
        {"a wrong Adler checksum in an IDAT of its own",
         {grey, {"IDAT", streamHead}, {"IDAT", Bytes(4, 0)}, end},
         Image::grey},
        {"the Adler checksum in an IDAT of its own",
         {grey, {"IDAT", streamHead}, {"IDAT", adler}, end},
         Image::grey},
        {"a filter type of 5",
         {grey, {"IDAT", deflated({5, 10, 20, 30, 0, 40, 50, 60})}, end},
         Image::refused},
        {"a wrong checksum on IDAT", {grey, {"IDAT", greyStream, true}, end}, Image::refused},
        {"a wrong checksum on IHDR", {{"IHDR", header(3, 2).data, true}, greyData, end}, Image::refused},
        {"a wrong checksum on PLTE, even ignored",
         {grey, {"PLTE", palette, true}, greyData, end},
         Image::refused},
        {"a wrong checksum on pHYs: skipped",
         {grey, {"pHYs", resolution(11811).data, true}, greyData, end},
         Image::grey},
        {"a wrong checksum on IEND", {grey, greyData, {"IEND", {}, true}}, Image::grey},
        {"a chunk type that is no letters", {grey, {"ab1d", {1}}, greyData, end}, Image::refused},
        // The resolution a document may have is 1 to 20000 dpi, as for document-dpi.
        {"pHYs of 1 pixel a metre", {grey, resolution(1), greyData, end}, Image::grey},
        {"pHYs of 39 pixels a metre (0.99 dpi)", {grey, resolution(39), greyData, end}, Image::grey},
        {"pHYs of 40 pixels a metre (1.016 dpi)", {grey, resolution(40), greyData, end}, Image::grey, 1.016},
        {"pHYs of 787401 pixels a metre (19999.99 dpi)",
         {grey, resolution(787401), greyData, end},
         Image::grey,
         19999.9854},
        {"pHYs of 787402 pixels a metre (20000.01 dpi)",
         {grey, resolution(787402), greyData, end},
         Image::grey},
        {"pHYs of 0xFFFFFFFF pixels a metre", {grey, resolution(0xFFFFFFFF), greyData, end}, Image::grey},
        {"pHYs without a unit", {grey, resolution(11811, 0), greyData, end}, Image::grey},
    };
    auto level = [](int v) { return static_cast<std::uint16_t>(v * 257); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = pngOf(c.chunks);
        Raster r;
        std::string error;
        const bool read = decodePng(file, r, error);
        // A wrong verdict ends the test here, since the image comparisons below make sense only
        // for a file that was read as expected.
        ASSERT_EQ(read, c.image != Image::refused) << error;
#if !defined(_WIN32)
        Raster reference;
        std::string referenceError;
        EXPECT_EQ(referencePng(file, reference, referenceError), read) << "libpng: " << referenceError;
        if (read) {
            EXPECT_EQ(reference.samples, r.samples);
        }
#endif
        // A refusal must come with a reason, but its wording is left open here.
        if (!read) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        std::vector<std::uint16_t> expected;
        const int black[3] = {0, 0, 0}, red[3] = {255, 0, 0}, green[3] = {0, 255, 0}, blue[3] = {0, 0, 255};
        // Appends three samples for each pixel, since a palette image is expected to come out as
        // RGB.
        auto colours = [&](std::initializer_list<const int*> pixels) {
            for (const int* p : pixels)
                for (int k = 0; k < 3; ++k) expected.push_back(level(p[k]));
        };
        switch (c.image) {
            case Image::grey:
                for (int v : {10, 20, 30, 40, 50, 60}) expected.push_back(level(v));
                break;
            case Image::indexed:
                colours({black, red, green, blue, green, red});
                // The colours of the indices 0 1 2 and 3 2 1.
                break;
            case Image::indexedPastPalette:
                // This file has just the entries 0 and 1, black and red, so the indices 2 and 3
                // come out black.
                colours({black, red, black, black, black, red});
                break;
            case Image::rgb:
                // The temporary array lives until the end of the full expression, so the pointer
                // is valid throughout the call.
                colours({std::array<int, 3>{1, 2, 3}.data()});
                break;
            case Image::zeros:
                // The expected length is taken from the result itself, so the width has to be
                // checked separately.
                expected.assign(r.samples.size(), 0);
                EXPECT_EQ(r.width, 1000000u);
                break;
            case Image::refused:
                // Not reached, as a refused case has already gone on to the next one; it keeps the
                // switch complete.
                break;
        }
        EXPECT_EQ(r.samples, expected);
        // A resolution the emulator does not take leaves 0, the same as a file with no pHYs.
        EXPECT_NEAR(r.dpiX, c.dpi, 0.001);
        EXPECT_NEAR(r.dpiY, c.dpi, 0.001);
    }
}

TEST(DocumentFiles, HostilePnmHeadersAreRefused) {
    struct Case {
        const char* header;
        std::size_t dataBytes;
        const char* error;
    };
    // The first four promise more than 32 bits can count: 65536 x 21846 pixels of 3 bytes are
    // 4,295,098,368 bytes, just above 4,294,967,296. The last two are malformed: a width of 0, and
    // a maximum of 65536 where PNM ends at 65535.
    const Case cases[] = {
        {"P5 65536 65537 255\n", 65536, "cut short"},  // 65536 x 65537 wraps to 65536 in 32 bits
        {"P6 65536 21846 255\n", 64, "cut short"},
        {"P5 999999 999999 65535\n", 16, "cut short"},
        {"P4 999999 999999\n", 16, "cut short"},
        {"P5 0 1 255\n", 16, "header"},
        {"P5 1 1 65536\n", 16, "header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        Bytes file(c.header, c.header + std::strlen(c.header));
        // The filler follows the header's final newline, so it is taken as pixel data.
        file.resize(file.size() + c.dataBytes, 0x55);
        Raster r;
        std::string error;
        EXPECT_FALSE(decodePnm(file, r, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// Both go wrong in loadImageFile before any format is looked at, and must say so in the same
// words.
TEST(DocumentFiles, AFolderOrAMissingFileIsAnError) {
    Raster r;
    std::string error;
    EXPECT_FALSE(loadImageFile(testing::TempDir(), r, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    EXPECT_FALSE(loadImageFile(testing::TempDir() + "no such file.png", r, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

// The Windows build has no libpng to write the PNG files with.
#if !defined(_WIN32)

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    // libpng calls this for each piece it writes; the pointer is the Bytes handed to
    // png_set_write_fn.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The colour types are PNG's own numbers: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGB with
// alpha.
struct PngFormat {
    int colourType, depth;
    bool interlaced;
};

// Writes an image of pseudo-random samples with libpng. The same arguments give the same picture,
// so a failure can be repeated from its seed. With pixelsPerMetre at 0 no pHYs chunk is written.
Bytes writePng(std::uint32_t width, std::uint32_t height, const PngFormat& f, std::uint32_t seed,
               std::uint32_t pixelsPerMetre = 0) {
    Bytes file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, where setjmp then returns non-zero;
    // the caller gets an empty file and a failed test.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng could not write the test image";
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &file, appendBytes, nullptr);
    png_set_IHDR(png, info, width, height, f.depth, f.colourType,
                 f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::uint32_t state = seed;
    // A linear congruential generator. Bits 16 to 23 of the state are used because its low bits
    // repeat after short periods.
    auto next = [&] { return static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 16); };
    if (f.colourType == PNG_COLOR_TYPE_PALETTE) {
        // A full palette of 2 to the power of the depth, so that whatever index the random rows
        // hold has an entry.
        std::vector<png_color> palette(1u << f.depth);
        // The elements of a braced list are evaluated from left to right, so red, green and blue
        // draw from the generator in a fixed order.
        for (auto& c : palette) c = {next(), next(), next()};
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    if (pixelsPerMetre != 0) png_set_pHYs(png, info, pixelsPerMetre, pixelsPerMetre, PNG_RESOLUTION_METER);
    // Every filter type, so that the reader's unfiltering is exercised.
    png_set_filter(png, 0, PNG_ALL_FILTERS);
    png_write_info(png, info);
    const int channels = f.colourType == 2 ? 3 : f.colourType == 4 ? 2 : f.colourType == 6 ? 4 : 1;
    // Rounded up to whole bytes: 13 pixels of 1 bit need (13 + 7) / 8 = 2 bytes.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * channels * f.depth + 7) / 8;
    std::vector<Bytes> rows(height, Bytes(rowBytes));
    std::vector<png_bytep> pointers;
    for (auto& row : rows) {
        for (auto& b : row) b = next();
        // The pointers stay valid because rows has its full size already and does not grow while
        // they are collected.
        pointers.push_back(row.data());
    }
    // Takes complete rows for interlaced images too; libpng splits them into the Adam7 passes
    // itself.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

TEST(DocumentFiles, TheReaderMatchesLibpng) {
    // The first fifteen are all the pairs of colour type and depth that PNG allows; the other five
    // repeat some of them interlaced.
    const PngFormat formats[] = {
        {0, 1, false}, {0, 2, false},  {0, 4, false},  {0, 8, false}, {0, 16, false},
        {2, 8, false}, {2, 16, false}, {3, 1, false},  {3, 2, false}, {3, 4, false},
        {3, 8, false}, {4, 8, false},  {4, 16, false}, {6, 8, false}, {6, 16, false},
        {0, 1, true},  {0, 8, true},   {2, 16, true},  {3, 4, true},  {6, 8, true},
    };
    std::uint32_t seed = 1;
    for (const PngFormat& f : formats) {
        // At 13 pixels, rows of low depth end inside a byte. A single pixel leaves all Adam7
        // passes but the first empty, and 33 x 9 reaches beyond one 8 x 8 interlace tile in both
        // directions.
        for (auto [w, h] : {std::pair{13u, 7u}, std::pair{1u, 1u}, std::pair{33u, 9u}}) {
            SCOPED_TRACE(testing::Message() << "colour type " << f.colourType << ", depth " << f.depth
                                            << (f.interlaced ? ", interlaced " : ", ") << w << " x " << h);
            const Bytes file = writePng(w, h, f, ++seed, 11811);
            Raster a, b;
            std::string error;
            // The reference is read first, so that a picture libpng itself cannot read is not
            // blamed on decodePng.
            ASSERT_TRUE(referencePng(file, a, error)) << error;
            ASSERT_TRUE(decodePng(file, b, error)) << error;
            EXPECT_EQ(b.width, a.width);
            EXPECT_EQ(b.height, a.height);
            EXPECT_EQ(b.channels, a.channels);
            EXPECT_EQ(b.samples, a.samples);
            EXPECT_NEAR(b.dpiX, 300, 0.01);
            EXPECT_NEAR(a.dpiY, 300, 0.01);
        }
    }
}

TEST(DocumentFiles, DamagedPngsAreRefused) {
    Bytes file = writePng(8, 8, {2, 8, false}, 7);
    Raster r;
    std::string error;
    Bytes cut(file.begin(), file.begin() + file.size() / 2);
    EXPECT_FALSE(decodePng(cut, r, error));
    EXPECT_FALSE(referencePng(cut, r, error));
    // The signature takes 8 bytes and IHDR 25, so the next chunk starts at 33. After its 4 length
    // bytes come the type's, at 37 to 40: the flipped byte is the last letter of the type, which
    // the checksum covers.
    file[40] ^= 0xFF;  // inside a chunk: its checksum no longer holds
    EXPECT_FALSE(decodePng(file, r, error));
}

#endif  // !_WIN32

TEST(DocumentFiles, BinaryPnm) {
    Raster r;
    std::string error;
    // The comment line and the line breaks between the numbers are part of the test: the header
    // may be spread out in this way.
    const std::string grey = "P5\n# comment\n3 1\n255\n";
    Bytes file(grey.begin(), grey.end());
    file.insert(file.end(), {0, 128, 255});
    ASSERT_TRUE(decodePnm(file, r, error)) << error;
    EXPECT_EQ(r.samples, (std::vector<std::uint16_t>{0, 128 * 257, 65535}));

    const std::string wide = "P6 1 1 1000\n";
    file.assign(wide.begin(), wide.end());
    // With a maximum above 255 each sample takes two bytes, high byte first. It is scaled to 65535
    // and rounded down: 500 * 65535 / 1000 = 32767.5 becomes 32767.
    file.insert(file.end(), {0x01, 0xF4, 0x03, 0xE8, 0x00, 0x00});  // 500, 1000, 0
    ASSERT_TRUE(decodePnm(file, r, error)) << error;
    EXPECT_EQ(r.channels, 3);
    EXPECT_EQ(r.samples, (std::vector<std::uint16_t>{32767, 65535, 0}));

    const std::string bitmap = "P4 10 1\n";
    file.assign(bitmap.begin(), bitmap.end());
    // Ten pixels take two bytes, with the first pixel in the highest bit. 0x81 sets pixels 0 and
    // 7, and 0x40 sets pixel 9; the six bits after that are padding.
    file.insert(file.end(), {0x81, 0x40});
    ASSERT_TRUE(decodePnm(file, r, error)) << error;
    EXPECT_EQ(r.samples[0], 0) << "1 is black";
    EXPECT_EQ(r.samples[1], 65535);
    EXPECT_EQ(r.samples[9], 0);

    file.pop_back();  // the last byte of the bitmap cut off
    EXPECT_FALSE(decodePnm(file, r, error));
}

class FileOnTheBed : public DeviceTest {};

// A 100-dpi grey file: the device scans it at 300 dpi, each file pixel under three samples.
TEST_F(FileOnTheBed, ScansAtTheConfiguredResolution) {
    const std::string path = testing::TempDir() + "talvex_document.pgm";
    {
        // The inner block closes the stream, so the pixels are on disk before powerOn has the
        // device read the file.
        std::ofstream out(path, std::ios::binary);
        out << "P5 4 2 255\n";
        const unsigned char pixels[] = {0, 60, 120, 180, 255, 255, 255, 255};
        out.write(reinterpret_cast<const char*>(pixels), sizeof pixels);
    }
    powerOn("warmup-ms=0; data-ready-ms=0; document-dpi=100; document=" + path);
    startScan(0x41, modePage(), 14, 0);
    Reply r = read(1, 15);
    ASSERT_EQ(r.result, 0u);
    // At 300 dpi each file pixel covers three samples, so the four pixels of the first row fill 12
    // of the 15. The last three lie to the right of the file, where the bed reads as white.
    EXPECT_EQ(r.in, (Bytes{0, 0, 0, 60, 60, 60, 120, 120, 120, 180, 180, 180, 255, 255, 255}));
    std::remove(path.c_str());
}

}  // namespace
}  // namespace talvex::test
