// Document files: the zlib-only PNG reader of the Windows build gives what libpng gives, for
// every colour type, depth and interlace; PNM files; and a file laid on the bed.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <png.h>
#endif

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "device_fixture.h"
#include "image_file.h"

namespace talvex::test {
namespace {

// Builds image files in memory, decodes them with the zlib and libpng PNG readers and the PNM
// reader, and lastly scans a file through the emulated device. Malformed PNGs are put together
// chunk by chunk, with numbers laid down most significant byte first as PNG stores them. Where
// libpng is present it writes well-formed ones from seeded pseudo-random bytes, and both readers
// must then agree on every sample. Decoded samples are 16 bits wide whatever the file's depth, so
// expected values are scaled to 65535.
void put32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A PNG made by hand, chunk by chunk, for headers no writer would produce.
Bytes handMadePng(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colourType,
                  const Bytes& imageData, const Bytes& palette = {}) {
    Bytes file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Appends length, type, data and checksum. The length counts the data alone, while the
    // checksum covers the type as well, so its start is noted only after the length has been
    // written.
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
    // The three zeros are the compression method, the filter method and no interlacing. With the
    // two sizes before them they complete the 13 bytes of the header.
    header.insert(header.end(), {depth, colourType, 0, 0, 0});
    chunk("IHDR", header);
    // The palette has to come before the image data.
    if (!palette.empty()) chunk("PLTE", palette);
    // Written as given, with no check against the header: the tests rely on being able to make the
    // two disagree.
    chunk("IDAT", imageData);
    chunk("IEND", {});
    return file;
}

Bytes deflated(const Bytes& raw) {
    // The worst-case size for this input. compress() replaces it with the size really used, and
    // the buffer is then cut to that.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    EXPECT_EQ(compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
    out.resize(size);
    return out;
}

// Headers that promise what the file does not hold are refused before anything of their size is
// allocated, by both readers; under the sanitizers an overrun or a wrapped size would show here.
TEST(DocumentFiles, HostilePngHeadersAreRefused) {
    // 64 raw bytes, far fewer than any of the larger headers below promises.
    const Bytes tiny = deflated(Bytes(64, 0));
    struct Case {
        const char* name;
        Bytes file;
        const char* error;  // the zlib reader's, and ours through libpng unless null
        // True where libpng rejects the header itself: its wording is its own, so only the refusal
        // is checked.
        bool libpngOwnWords;
    };
    // At 8 bytes a pixel, 11000 x 11000 is 968,000,000 bytes, and 20000 x 20000 is 3,200,000,000,
    // past a signed 32-bit count. The 4000 x 4000 grey image is within the size limit, so its
    // refusal has to come from the missing data. A row of 0x7FFFFFFF such pixels needs over 17
    // thousand million bytes.
    const Case cases[] = {
        {"palette of depth 0", handMadePng(8, 8, 0, 3, tiny, Bytes(6, 0)), "header not understood", true},
        {"grey of depth 3", handMadePng(8, 8, 3, 0, tiny), "header not understood", true},
        {"11000 x 11000 RGBA, 16 bits", handMadePng(11000, 11000, 16, 6, tiny),
         "larger than the emulator takes", false},
        {"20000 x 20000 RGBA, 16 bits", handMadePng(20000, 20000, 16, 6, tiny),
         "larger than the emulator takes", false},
        {"4000 x 4000 grey, 64 bytes of data", handMadePng(4000, 4000, 8, 0, tiny), "cut short", false},
        {"rows of more bytes than 32 bits count", handMadePng(0x7FFFFFFF, 2, 16, 6, tiny), "larger than",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Raster r;
        std::string error;
        EXPECT_FALSE(decodePngInflate(c.file, r, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // Cleared so that the second reader is not judged by the message of the first.
        error.clear();
        EXPECT_FALSE(decodePngLibpng(c.file, r, error));
        if (!c.libpngOwnWords) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    // The same hand-made file with its data is read.
    Raster r;
    std::string error;
    // The raw row is a filter byte of 0, meaning unfiltered, followed by the three samples.
    EXPECT_TRUE(decodePngInflate(handMadePng(3, 1, 8, 0, deflated({0, 10, 20, 30})), r, error)) << error;
    // Multiplying by 257 spreads 8 bits over 16 exactly: 255 becomes 65535.
    EXPECT_EQ(r.samples, (std::vector<std::uint16_t>{10 * 257, 20 * 257, 30 * 257}));
}

TEST(DocumentFiles, HostilePnmHeadersAreRefused) {
    struct Case {
        const char* header;
        std::size_t dataBytes;
        const char* error;
    };
    // The second case needs 65536 x 21846 x 3 bytes, which wraps to 131072 in 32 bits. The last
    // two break the header's own limits: a width of zero, and a maximum above 65535.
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
        // In the first case this supplies exactly the wrapped count, so a reader computing the
        // size in 32 bits would accept the file.
        file.resize(file.size() + c.dataBytes, 0x55);
        Raster r;
        std::string error;
        EXPECT_FALSE(decodePnm(file, r, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(DocumentFiles, AFolderOrAMissingFileIsAnError) {
    Raster r;
    std::string error;
    // On Linux a folder can be opened as a stream and fails only when it is read, so checking the
    // open alone is not enough.
    EXPECT_FALSE(loadImageFile(testing::TempDir(), r, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    EXPECT_FALSE(loadImageFile(testing::TempDir() + "no such file.png", r, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

// The Windows build has no libpng to write the PNG files with.
#if !defined(_WIN32)

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    // The pointer given to png_set_write_fn, here the Bytes that writePng returns.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

struct PngFormat {
    int colourType, depth;
    bool interlaced;
};

// Makes a valid PNG of pseudo-random content; the same seed gives the same image. A pixelsPerMetre
// of zero leaves the resolution chunk out.
Bytes writePng(std::uint32_t width, std::uint32_t height, const PngFormat& f, std::uint32_t seed,
               std::uint32_t pixelsPerMetre = 0) {
    Bytes file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point. The empty file returned then fails in
    // the readers too.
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
    // A linear congruential generator, wrapping at 32 bits. Bits 16 to 23 are taken because the
    // lowest bits of such a generator repeat after very few steps.
    auto next = [&] { return static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 16); };
    if (f.colourType == PNG_COLOR_TYPE_PALETTE) {
        // A full palette of 2 to the power of the depth, 16 entries at depth 4, so that any random
        // index in the rows is valid.
        std::vector<png_color> palette(1u << f.depth);
        for (auto& c : palette) c = {next(), next(), next()};
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    if (pixelsPerMetre != 0) png_set_pHYs(png, info, pixelsPerMetre, pixelsPerMetre, PNG_RESOLUTION_METER);
    // Every filter type, so that the reader's unfiltering is exercised.
    png_set_filter(png, 0, PNG_ALL_FILTERS);
    png_write_info(png, info);
    const int channels = f.colourType == 2 ? 3 : f.colourType == 4 ? 2 : f.colourType == 6 ? 4 : 1;
    // Rounded up to whole bytes: 33 pixels of 4 bits are 132 bits, hence 17 bytes. The spare bits
    // at the end are random too, so a reader must not take them for pixels.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * channels * f.depth + 7) / 8;
    std::vector<Bytes> rows(height, Bytes(rowBytes));
    std::vector<png_bytep> pointers;
    for (auto& row : rows) {
        for (auto& b : row) b = next();
        pointers.push_back(row.data());
    }
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

TEST(DocumentFiles, TheZlibReaderMatchesLibpng) {
    const PngFormat formats[] = {
        {0, 1, false}, {0, 2, false},  {0, 4, false},  {0, 8, false}, {0, 16, false},
        {2, 8, false}, {2, 16, false}, {3, 1, false},  {3, 2, false}, {3, 4, false},
        {3, 8, false}, {4, 8, false},  {4, 16, false}, {6, 8, false}, {6, 16, false},
        {0, 1, true},  {0, 8, true},   {2, 16, true},  {3, 4, true},  {6, 8, true},
    };
    std::uint32_t seed = 1;
    for (const PngFormat& f : formats) {
        // Widths 13 and 33 leave a partly used last byte at depths below 8. In the 1 x 1 image all
        // interlace passes but the first are empty.
        for (auto [w, h] : {std::pair{13u, 7u}, std::pair{1u, 1u}, std::pair{33u, 9u}}) {
            SCOPED_TRACE(testing::Message() << "colour type " << f.colourType << ", depth " << f.depth
                                            << (f.interlaced ? ", interlaced " : ", ") << w << " x " << h);
            // 11811 pixels per metre is 299.9994 dpi, which is why the resolutions below are
            // compared with a tolerance.
            const Bytes file = writePng(w, h, f, ++seed, 11811);
            Raster a, b;
            std::string error;
            ASSERT_TRUE(decodePngLibpng(file, a, error)) << error;
            ASSERT_TRUE(decodePngInflate(file, b, error)) << error;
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
    EXPECT_FALSE(decodePngInflate(cut, r, error));
    EXPECT_FALSE(decodePngLibpng(cut, r, error));
    // The signature and IHDR take 33 bytes and the next chunk's length 4, so byte 40 is the last
    // letter of its type, which the checksum covers.
    file[40] ^= 0xFF;  // inside a chunk: its checksum no longer holds
    EXPECT_FALSE(decodePngInflate(file, r, error));
}

#endif  // !_WIN32

TEST(DocumentFiles, BinaryPnm) {
    Raster r;
    std::string error;
    const std::string grey = "P5\n# comment\n3 1\n255\n";
    Bytes file(grey.begin(), grey.end());
    file.insert(file.end(), {0, 128, 255});
    ASSERT_TRUE(decodePnm(file, r, error)) << error;
    EXPECT_EQ(r.samples, (std::vector<std::uint16_t>{0, 128 * 257, 65535}));

    const std::string wide = "P6 1 1 1000\n";
    file.assign(wide.begin(), wide.end());
    // A maximum above 255 means two bytes per sample, high byte first. 500 of 1000 scales to
    // 32767.5, and the reader drops the fraction.
    file.insert(file.end(), {0x01, 0xF4, 0x03, 0xE8, 0x00, 0x00});  // 500, 1000, 0
    ASSERT_TRUE(decodePnm(file, r, error)) << error;
    EXPECT_EQ(r.channels, 3);
    EXPECT_EQ(r.samples, (std::vector<std::uint16_t>{32767, 65535, 0}));

    const std::string bitmap = "P4 10 1\n";
    file.assign(bitmap.begin(), bitmap.end());
    // The row's 10 bits fill two bytes, high bit first: 0x81 blackens pixels 0 and 7, and 0x40
    // pixel 9.
    file.insert(file.end(), {0x81, 0x40});
    ASSERT_TRUE(decodePnm(file, r, error)) << error;
    EXPECT_EQ(r.samples[0], 0) << "1 is black";
    EXPECT_EQ(r.samples[1], 65535);
    EXPECT_EQ(r.samples[9], 0);

    // Without its second byte the row is incomplete, even though that byte holds only two pixels.
    file.resize(file.size() - 1);
    EXPECT_FALSE(decodePnm(file, r, error));
}

class FileOnTheBed : public DeviceTest {};

// A 100-dpi grey file: the device scans it at 300 dpi, each file pixel under three samples.
TEST_F(FileOnTheBed, ScansAtTheConfiguredResolution) {
    const std::string path = testing::TempDir() + "talvex_document.pgm";
    {
        // The inner scope closes the stream, so the pixels are on disk before the device is given
        // the path.
        std::ofstream out(path, std::ios::binary);
        out << "P5 4 2 255\n";
        const unsigned char pixels[] = {0, 60, 120, 180, 255, 255, 255, 255};
        out.write(reinterpret_cast<const char*>(pixels), sizeof pixels);
    }
    powerOn("warmup-ms=0; data-ready-ms=0; document-dpi=100; document=" + path);
    startScan(0x41, modePage(), 14, 0);
    Reply r = read(1, 15);
    ASSERT_EQ(r.result, 0u);
    // The window's 14 is the last column counted from zero, hence 15 samples: four file pixels
    // three times each, then three of the white lid beyond the document.
    EXPECT_EQ(r.in, (Bytes{0, 0, 0, 60, 60, 60, 120, 120, 120, 180, 180, 180, 255, 255, 255}));
    std::remove(path.c_str());
}

}  // namespace
}  // namespace talvex::test
