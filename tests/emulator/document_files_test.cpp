// Document files: the zlib-only PNG reader of the Windows build gives what libpng gives, for
// every colour type, depth and interlace; PNM files; and a file laid on the bed.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <png.h>
#endif

#include <fstream>

#include "device_fixture.h"
#include "image_file.h"

namespace talvex::test {
namespace {

// The Windows build has no libpng to write the PNG files with.
#if !defined(_WIN32)

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    // The pointer is the one handed to png_set_write_fn, here the file being built.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

struct PngFormat {
    int colourType, depth;
    bool interlaced;
};

// Builds a PNG in memory from pseudo-random pixels. The same arguments give the same pixels, so a
// failing format can be repeated.
Bytes writePng(std::uint32_t width, std::uint32_t height, const PngFormat& f, std::uint32_t seed,
               std::uint32_t pixelsPerMetre = 0) {
    Bytes file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, so it must be set before the calls
    // that follow.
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
    // Takes bits 16 to 23 of the state, because the lowest bits of such a generator repeat after a
    // few steps.
    auto next = [&] { return static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 16); };
    if (f.colourType == PNG_COLOR_TYPE_PALETTE) {
        // One colour for each value of the given depth, so any random index is valid.
        std::vector<png_color> palette(1u << f.depth);
        for (auto& c : palette) c = {next(), next(), next()};
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    if (pixelsPerMetre != 0) png_set_pHYs(png, info, pixelsPerMetre, pixelsPerMetre, PNG_RESOLUTION_METER);
    // Every filter type, so that the reader's unfiltering is exercised.
    png_set_filter(png, 0, PNG_ALL_FILTERS);
    png_write_info(png, info);
    // Colour types 2, 4 and 6 are RGB, grey with alpha, and RGB with alpha; grey and palette
    // images have one channel.
    const int channels = f.colourType == 2 ? 3 : f.colourType == 4 ? 2 : f.colourType == 6 ? 4 : 1;
    // Rounded up to whole bytes: 13 one-bit pixels take (13 + 7) / 8 = 2 bytes.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * channels * f.depth + 7) / 8;
    std::vector<Bytes> rows(height, Bytes(rowBytes));
    std::vector<png_bytep> pointers;
    for (auto& row : rows) {
        // The padding bits at the end of a row are random too, so a reader that took them for
        // pixels would be noticed.
        for (auto& b : row) b = next();
        pointers.push_back(row.data());
    }
    // Takes full rows even for an interlaced file; libpng splits them into the passes itself.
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
        // Widths 13 and 33 end inside a byte at the low depths. A 1 x 1 image has a pixel in just
        // the first interlace pass and leaves the other six empty.
        for (auto [w, h] : {std::pair{13u, 7u}, std::pair{1u, 1u}, std::pair{33u, 9u}}) {
            SCOPED_TRACE(testing::Message() << "colour type " << f.colourType << ", depth " << f.depth
                                            << (f.interlaced ? ", interlaced " : ", ") << w << " x " << h);
            // 11811 pixels per metre is 299.9994 dpi, because the file stores whole pixels per
            // metre; hence the tolerance below.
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
    // Half a file: the data ends early, and both readers must refuse it instead of returning part
    // of an image.
    Bytes cut(file.begin(), file.begin() + file.size() / 2);
    EXPECT_FALSE(decodePngInflate(cut, r, error));
    EXPECT_FALSE(decodePngLibpng(cut, r, error));
    // The signature takes 8 bytes and the header chunk 25, so byte 40 falls in the type field of
    // the next chunk, which the checksum covers.
    file[40] ^= 0xFF;  // inside a chunk: its checksum no longer holds
    EXPECT_FALSE(decodePngInflate(file, r, error));
}

#endif  // !_WIN32

TEST(DocumentFiles, BinaryPnm) {
    Raster r;
    std::string error;
    // A comment line may stand between the header fields and has to be skipped.
    const std::string grey = "P5\n# comment\n3 1\n255\n";
    Bytes file(grey.begin(), grey.end());
    file.insert(file.end(), {0, 128, 255});
    ASSERT_TRUE(decodePnm(file, r, error)) << error;
    EXPECT_EQ(r.samples, (std::vector<std::uint16_t>{0, 128 * 257, 65535}));

    // A maximum above 255 means two bytes per sample, high byte first. Values are scaled to 65535
    // and truncated: 500 * 65535 / 1000 = 32767.5 gives 32767.
    const std::string wide = "P6 1 1 1000\n";
    file.assign(wide.begin(), wide.end());
    file.insert(file.end(), {0x01, 0xF4, 0x03, 0xE8, 0x00, 0x00});  // 500, 1000, 0
    ASSERT_TRUE(decodePnm(file, r, error)) << error;
    EXPECT_EQ(r.channels, 3);
    EXPECT_EQ(r.samples, (std::vector<std::uint16_t>{32767, 65535, 0}));

    // A bitmap has no maximum value and packs pixels from the high bit down. 0x81 makes pixel 0
    // black and pixel 1 white, and 0x40 makes pixel 9 black.
    const std::string bitmap = "P4 10 1\n";
    file.assign(bitmap.begin(), bitmap.end());
    file.insert(file.end(), {0x81, 0x40});
    ASSERT_TRUE(decodePnm(file, r, error)) << error;
    EXPECT_EQ(r.samples[0], 0) << "1 is black";
    EXPECT_EQ(r.samples[1], 65535);
    EXPECT_EQ(r.samples[9], 0);

    // A row of ten pixels needs two bytes, so with one missing the file is refused.
    file.resize(file.size() - 1);
    EXPECT_FALSE(decodePnm(file, r, error));
}

class FileOnTheBed : public DeviceTest {};

// A 100-dpi grey file: the device scans it at 300 dpi, each file pixel under three samples.
TEST_F(FileOnTheBed, ScansAtTheConfiguredResolution) {
    const std::string path = testing::TempDir() + "talvex_document.pgm";
    {
        // The inner block closes the stream, so the pixels are on disk before the device loads the
        // file.
        std::ofstream out(path, std::ios::binary);
        out << "P5 4 2 255\n";
        const unsigned char pixels[] = {0, 60, 120, 180, 255, 255, 255, 255};
        out.write(reinterpret_cast<const char*>(pixels), sizeof pixels);
    }
    powerOn("warmup-ms=0; data-ready-ms=0; document-dpi=100; document=" + path);
    // Width 14 and height 0 are last offsets: 15 samples on a single line.
    startScan(0x41, modePage(), 14, 0);
    Reply r = read(1, 15);
    ASSERT_EQ(r.result, 0u);
    // Four file pixels give twelve samples. The last three lie beyond the page and read as white,
    // 255.
    EXPECT_EQ(r.in, (Bytes{0, 0, 0, 60, 60, 60, 120, 120, 120, 180, 180, 180, 255, 255, 255}));
    std::remove(path.c_str());
}

}  // namespace
}  // namespace talvex::test
