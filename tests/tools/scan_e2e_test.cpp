// quillon-scan end to end on the emulated scanner: the files it writes, read back with
// libpng and libtiff, hold what a direct scan through the six exports gives, with the
// right dimensions, depth and resolution; refusals, the trace, failures and interruption
// leave no file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "image_readers.h"
#include "quillon.h"
#include "scan/image_assembly.h"
#include "talvex_emulator.h"
#include "tool_runner.h"

namespace quillon::tool::test {
namespace {

namespace fs = std::filesystem;

// A scan made by the test itself through the exports, one pass after another.
struct DirectScan {
    // Both are as the driver reports them once the scan has started: lineWidth counts samples,
    // except in a bi-level scan, where it counts packed bytes.
    std::uint16_t lineWidth = 0, lineCount = 0;
    // Bytes from one line to the next within a pass, worked out from the depth in directScan.
    std::size_t lineBytes = 0;
    // One complete buffer per pass: three for three-pass colour, in channel order, otherwise one.
    std::vector<std::vector<std::uint8_t>> passes;
};

using EditBlock = std::function<void(QuillonScanAttributeBlock&)>;

::testing::AssertionResult directScan(const std::string& settings, const EditBlock& edit, DirectScan& scan) {
    // Settings add up over the process's life: each scan states the model afresh.
    std::string text = "model=300\nfault=none\n" + settings;
    // The fixed lines come first, so that a case's own "model=600" follows "model=300" and takes
    // its place, while a fault set by an earlier test is cleared.
    if (talvexConfigure(text.c_str()) != 0)
        return ::testing::AssertionFailure() << "emulator settings refused: " << talvexLastError();
    QuillonDeviceInfoBlock info{};
    vInitializeScanner(&info);
    if (info.header.status != 1) return ::testing::AssertionFailure() << "identify: " << info.header.status;
    QuillonScanAttributeBlock block{};
    // The defaults fill the whole block, so edit has to run after this call and before the start;
    // a case then states only the fields in which it differs.
    vDefaultAttribute(&block);
    edit(block);
    vScannerStartScan(&block);
    if (block.header.status != 1) return ::testing::AssertionFailure() << "start: " << block.header.status;
    // The start call writes the line size and count back into the same block, so they are read
    // only after its status has been checked.
    scan.lineWidth = block.lineWidth;
    scan.lineCount = block.lineCount;
    bool bilevel = block.bitsPerSample < 4;
    // A bi-level width is already in bytes and is used as it stands. Otherwise each sample takes
    // one byte, or two above 8 bits: a line of 300 samples at 12 bits takes 600 bytes.
    scan.lineBytes = bilevel ? block.lineWidth : block.lineWidth * (block.bitsPerSample > 8 ? 2u : 1u);
    // Only the low four bits of the mode choose between one pass and three; higher bits are masked
    // off before the comparison.
    int passes = (block.mode & 0x0F) == QUILLON_MODE_COLOUR_THREE_PASS ? 3 : 1;
    for (int p = 0; p < passes; ++p) {
        // Sized to hold the whole pass, because a single request below asks for every line at
        // once.
        std::vector<std::uint8_t> lines(scan.lineBytes * scan.lineCount);
        QuillonImageRequestBlock get{};
        get.outputBuffer = lines.data();
        get.linesRequested = scan.lineCount;
        vScannerGetImage(&get);
        // Success is status 0 here, unlike the 1 that identify and start give. A pass counts only
        // if all its lines came and none are left, so a short pass fails here and not later as a
        // pixel mismatch.
        if (get.header.status != 0 || get.linesDelivered != scan.lineCount || get.linesLeft != 0)
            return ::testing::AssertionFailure() << "pass " << p << ": status " << get.header.status << ", "
                                                 << get.linesDelivered << " lines";
        scan.passes.push_back(std::move(lines));
    }
    return ::testing::AssertionSuccess();
}

// The sample the file should hold at (x, y, c), from the direct scan.
std::uint32_t expectedSample(const DirectScan& scan, const DecodedImage& image, unsigned scannerBits,
                             bool scaled, std::uint32_t x, std::uint32_t y, int c) {
    // A three-channel image takes channel c from pass c; a grey or bi-level one has only pass 0.
    // The position must lie within the scan: no bounds are checked here.
    const std::uint8_t* line = scan.passes[image.channels == 3 ? c : 0].data() + y * scan.lineBytes;
    // Eight pixels share a byte, the leftmost in the highest bit: x = 10 is in byte 1, shifted
    // right by 5. This test comes first, so scannerBits does not matter for a bi-level file.
    if (image.bitDepth == 1) return (line[x / 8] >> (7 - x % 8)) & 1u;
    if (scannerBits <= 8) return line[x];
    // Wide samples arrive low byte first: the bytes 0x34, 0x02 make 0x0234.
    std::uint16_t v = static_cast<std::uint16_t>(line[2 * x] | line[2 * x + 1] << 8);
    // A scaled file is compared with the sample widened to 16 bits, a raw one with the scanner's
    // number unchanged, such as at most 4095 for 12 bits.
    return scaled ? host::scaleTo16(v, scannerBits) : v;
}

// Compares every sample of the file with the direct scan. The two assertions guard the loops'
// indexing into both buffers; when one fails it ends this function only, and the calling test goes
// on.
void expectSamePixels(const DecodedImage& image, const DirectScan& scan, unsigned scannerBits, bool scaled) {
    ASSERT_EQ(image.samples.size(), static_cast<std::size_t>(image.width) * image.height * image.channels);
    ASSERT_EQ(image.height, scan.lineCount);
    int mismatches = 0;
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x)
            for (int ch = 0; ch < image.channels; ++ch) {
                std::uint32_t want = expectedSample(scan, image, scannerBits, scaled, x, y, ch);
                // The counter rises only when the samples differ, and only the first five
                // differences are printed. A wholly wrong image therefore gives a short report,
                // and the total still shows in the check after the loops.
                if (image.at(x, y, ch) != want && ++mismatches <= 5)
                    ADD_FAILURE() << "sample " << x << "," << y << "," << ch << " is " << image.at(x, y, ch)
                                  << ", the scanner gave " << want;
            }
    EXPECT_EQ(mismatches, 0);
}

// One scan described twice, as command-line arguments for the tool and as settings plus a block
// edit for the exports, followed by what the file must hold. Both descriptions have to be changed
// together, or the test compares two different scans.
struct ScanCase {
    // Also the folder name and the suffix of the test's name, so it must be unique in the table
    // and use only letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::vector<std::string> args;
    EditBlock edit;  // the same scan asked of the exports directly
    const char* settings;
    // The depth stored in the file, which can exceed the scanner's: a 12-bit scan is kept in
    // 16-bit samples.
    int channels, fileDepth;
    unsigned scannerBits;
    // Whether those samples are widened to the full 16-bit range; it is read only when scannerBits
    // is above 8.
    bool scaled;
    // The resolution the file must state, which is the one really scanned and not always the one
    // asked for.
    unsigned dpi;
    // No case passes a format option, so the extension of this name is all the tool has to choose
    // the format by.
    const char* file;
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name in
// failure messages instead of the bytes of the struct.
void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.name; }

class ScanFiles : public ::testing::TestWithParam<ScanCase> {};

// Runs the tool first, decodes its file, then repeats the scan through the exports and compares
// the two. Fatal assertions guard the steps on which the later ones depend; the plain properties
// are only expected, so one run reports all that are wrong.
TEST_P(ScanFiles, HoldWhatTheScannerDelivered) {
    const ScanCase& c = GetParam();
    std::string dir = freshDirectory(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", c.file});
    RunResult run = runTool(args, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The folder must hold this one file and nothing else, so a leftover temporary file fails the
    // test as well.
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{c.file});

    DecodedImage image;
    std::string error;
    ASSERT_TRUE(readImage(dir + "/" + c.file, image, error)) << error;
    DirectScan scan;
    ASSERT_TRUE(directScan(c.settings, c.edit, scan));

    EXPECT_EQ(image.channels, c.channels);
    EXPECT_EQ(image.bitDepth, c.fileDepth);
    // PNG stores whole pixels per metre, so 300 dpi becomes 11811 and reads back as 299.9994. The
    // rounding costs at most about 0.013 dpi; 0.05 allows for that and still tells 99 from 100.
    EXPECT_NEAR(image.dpiX, c.dpi, 0.05);
    EXPECT_NEAR(image.dpiY, c.dpi, 0.05);
    EXPECT_EQ(image.height, scan.lineCount);
    if (c.fileDepth == 1) {
        // A bi-level line reports bytes; its pixels are those of the same scan in grey.
        DirectScan grey;
        ASSERT_TRUE(directScan(
            c.settings,
            [&c](QuillonScanAttributeBlock& b) {
                c.edit(b);
                // Set after the case's own edit, which would otherwise put the depth back to 1.
                // The result goes to a separate DirectScan, as the bi-level one is still needed
                // for the pixels.
                b.bitsPerSample = 8;
            },
            grey));
        EXPECT_EQ(image.width, grey.lineWidth);
        // Bits are packed into whole bytes, rounded up: 300 pixels give 307 / 8 = 38 bytes, the
        // last one only partly used.
        EXPECT_EQ(scan.lineWidth, (grey.lineWidth + 7) / 8);
    } else {
        EXPECT_EQ(image.width, scan.lineWidth);
    }
    expectSamePixels(image, scan, c.scannerBits, c.scaled);
}

// Areas in whole tenths of an inch convert to thousandths exactly: 25.4 mm is 1000.
EditBlock area(std::uint16_t resolution, std::uint16_t width, std::uint16_t height, std::uint16_t mode = 1,
               std::uint16_t bits = 8, std::function<void(QuillonScanAttributeBlock&)> more = {}) {
    // Everything is captured by value, because the returned function is kept in the case tables
    // and called long after area has returned.
    return [=](QuillonScanAttributeBlock& b) {
        b.resolution = resolution;
        b.windowWidth = width;
        b.windowHeight = height;
        b.mode = mode;
        b.bitsPerSample = bits;
        // Runs last, so it can add to or replace any field set above. It is empty by default, and
        // calling an empty std::function would throw, hence the test.
        if (more) more(b);
    };
}

// Some neighbours differ in one respect on purpose. The two 600-class TIFF cases share one direct
// scan, so planar and ordinary storage must decode to the same samples; grey16_png and
// grey12_raw_pnm share another and differ in whether the samples are scaled. Depth 16 on the
// command line is matched by a 12-bit scan.
const ScanCase kScans[] = {
    {"grey_300",
     {"--mode", "Gray", "-x", "50.8", "-y", "25.4"},
     area(300, 2000, 1000),
     "time=simulated",
     1,
     8,
     8,
     false,
     300,
     "grey.png"},
    {"colour_100",
     {"--mode", "Color", "--resolution", "100", "-x", "101.6", "-y", "76.2"},
     area(100, 4000, 3000, 14),
     "time=simulated",
     3,
     8,
     8,
     false,
     99,  // the driver scans 100 dpi as 99
     "colour.png"},
    {"colour_600_class_tiff",
     {"--model", "600", "--mode", "Color", "--resolution", "150", "-l", "25.4", "-x", "50.8", "-y", "50.8"},
     area(150, 2000, 2000, 14, 8, [](QuillonScanAttributeBlock& b) { b.windowLeft = 1000; }),
     "time=simulated\nmodel=600",
     3,
     8,
     8,
     false,
     150,
     "colour.tif"},
    {"colour_tiff_planar",
     {"--model", "600", "--mode", "Color", "--resolution", "150", "-l", "25.4", "-x", "50.8", "-y", "50.8",
      "--tiff-planar"},
     area(150, 2000, 2000, 14, 8, [](QuillonScanAttributeBlock& b) { b.windowLeft = 1000; }),
     "time=simulated\nmodel=600",
     3,
     8,
     8,
     false,
     150,
     "colour_planar.tif"},
    {"lineart_tiff_g4",
     {"--mode", "Lineart", "-x", "25.4", "-y", "25.4"},
     area(300, 1000, 1000, 1, 1, [](QuillonScanAttributeBlock& b) { b.halftoneKind = 1; }),
     "time=simulated",
     1,
     1,
     1,
     false,
     300,
     "lines.tif"},
    {"halftone_png_interpolated",
     {"--halftone", "3", "--resolution", "600", "-x", "25.4", "-y", "12.7"},
     area(600, 1000, 500, 1, 1,
          [](QuillonScanAttributeBlock& b) {
              // Kind 2 goes with halftoneIndex, which carries the number given to --halftone. The
              // line art case uses kind 1, and the pattern file test below uses kind 4 with its
              // own bytes.
              b.halftoneKind = 2;
              b.halftoneIndex = 3;
          }),
     "time=simulated",
     1,
     1,
     1,
     false,
     600,
     "halftone.png"},
    {"halftone_pnm",
     {"--halftone", "11", "-x", "25.4", "-y", "25.4"},
     area(300, 1000, 1000, 1, 1,
          [](QuillonScanAttributeBlock& b) {
              b.halftoneKind = 2;
              b.halftoneIndex = 11;
          }),
     "time=simulated",
     1,
     1,
     1,
     false,
     300,
     "halftone.pbm"},
    {"grey16_png",
     {"--depth", "16", "-x", "25.4", "-y", "25.4"},
     area(300, 1000, 1000, 1, 12),
     "time=simulated",
     1,
     16,
     12,
     true,
     300,
     "grey16.png"},
    {"grey12_raw_pnm",
     {"--depth", "12", "--raw-samples", "-x", "25.4", "-y", "25.4"},
     area(300, 1000, 1000, 1, 12),
     "time=simulated",
     1,
     16,
     12,
     false,
     300,
     "grey12.pgm"},
    {"colour16_tiff",
     {"--mode", "Color", "--depth", "16", "--resolution", "75", "-x", "50.8", "-y", "50.8"},
     area(75, 2000, 2000, 14, 12),
     "time=simulated",
     3,
     16,
     12,
     true,
     75,
     "colour16.tif"},
    {"grey_1200_interpolated",
     {"--resolution", "1200", "-x", "5.08", "-y", "5.08"},
     area(1200, 200, 200),
     "time=simulated",
     1,
     8,
     8,
     false,
     1200,
     "fine.png"},
};

// The table's names become the test names, so a single case can be picked with a filter such as
// Tool/ScanFiles.HoldWhatTheScannerDelivered/grey_300.
INSTANTIATE_TEST_SUITE_P(Tool, ScanFiles, ::testing::ValuesIn(kScans),
                         [](const auto& info) { return std::string(info.param.name); });

// The same numbers travel two ways: as text files that the tool parses, and as arrays whose
// addresses go into the block. Equal pixels show that the parsing kept both values and order.
TEST(ScanTool, PatternAndToneTableFilesReachTheScan) {
    // A 4 x 4 pattern dithered by the driver itself (600 dpi widens), and an inverting tone
    // table; the direct scan gets the same bytes.
    static const std::uint8_t pattern[16] = {16, 144, 48, 176, 208, 80,  240, 112,
                                             64, 192, 32, 160, 255, 128, 224, 96};
    // Static, like the pattern, so that the lambdas below can use it without a capture and the
    // pointers put in the block stay valid throughout the scan.
    static std::uint8_t table[256];
    std::string patternText, tableText;
    // Four numbers to a line, with the break after every index that leaves 3 when divided by 4;
    // the tone table goes on a single line, separated by spaces.
    for (int i = 0; i < 16; ++i) patternText += std::to_string(pattern[i]) + (i % 4 == 3 ? "\n" : " ");
    for (int i = 0; i < 256; ++i) {
        // Inverts the tones: entry 0 is 255, entry 255 is 0.
        table[i] = static_cast<std::uint8_t>(255 - i);
        tableText += std::to_string(table[i]) + " ";
    }
    std::string dir = freshDirectory("pattern_files");
    std::string patternFile = dir + ".pattern", tableFile = dir + ".tone";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the tool opens the file.
    std::ofstream(patternFile) << patternText;
    std::ofstream(tableFile) << tableText;
    struct Case {
        std::vector<std::string> args;
        EditBlock edit;
        int depth;
    };
    const Case cases[] = {
        {{"--halftone", patternFile, "--resolution", "600"},
         area(600, 1000, 1000, 1, 1,
              [](QuillonScanAttributeBlock& b) {
                  b.halftoneKind = 4;
                  // The length of one side, so the driver is given 4 x 4 = 16 bytes.
                  b.customPatternSize = 4;
                  b.customPattern = pattern;
              }),
         1},
        {{"--tone-table", tableFile},
         area(300, 1000, 1000, 1, 8,
              [](QuillonScanAttributeBlock& b) {
                  // Added with an "or" so that flags already set by the defaults are kept.
                  b.toneFlags |= QUILLON_TONE_TABLE;
                  b.toneTableSize = QUILLON_TONE_TABLE_256;
                  b.toneTable = table;
              }),
         8},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // 25.4 mm each way matches the 1000 by 1000 thousandths of both edits. Both cases write
        // x.png, the second over the first.
        args.insert(args.end(), {"-x", "25.4", "-y", "25.4", "-o", "x.png"});
        RunResult run = runTool(args, dir);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        DecodedImage image;
        std::string error;
        ASSERT_TRUE(readPng(dir + "/x.png", image, error)) << error;
        EXPECT_EQ(image.bitDepth, c.depth);
        DirectScan scan;
        // Empty settings still restate the 300 model without faults, since directScan puts those
        // lines in front.
        ASSERT_TRUE(directScan("", c.edit, scan));
        // 8 serves both cases: the bi-level file is recognised by its own depth before this value
        // is looked at.
        expectSamePixels(image, scan, 8, false);
    }
    fs::remove(patternFile);
    fs::remove(tableFile);
}

TEST(ScanTool, PerChannelValuesReachTheScanner) {
    std::string dir = freshDirectory("channel_values");
    std::string trace = dir + ".trace";
    // A list of three gives one value per channel, while a single value serves all three: exposure
    // 699 appears as c 240 each time and shadow 10 in every levels entry. The middle level
    // expected is halfway between shadow and highlight: (10 + 240) / 2 = 125, then 120 and 115.
    RunResult run = runTool({"--mode", "Color", "--resolution", "30", "--contrast", "-42,0,49",
                             "--brightness", "-100,0,100", "--exposure", "699", "--shadow", "10",
                             "--highlight", "240,230,220", "--trace", trace, "-o", "x.png"},
                            dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::ifstream in(trace);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(trace);
    // Mode page byte 2 is list C's position (240 for 699), byte 3 list A's (1, 7, 14); the
    // extended settings carry list B; bytes 6 and 7 the shadow and highlight of the channel.
    for (const char* page :
         {"15 00 00 00 0b 00  30 dpi (10%), c 240, a 1,", "c 240, a 7,", "c 240, a 14,", "b -100,", "b 0,",
          "b 100,", "levels 10/125/240", "levels 10/120/230", "levels 10/115/220"})
        EXPECT_NE(text.find(page), std::string::npos) << page << "\n" << text;
}

TEST(ScanTool, FirstReadmeCommandScansTheChart) {
    std::string dir = freshDirectory("readme_first");
    RunResult run = runTool({"-o", "page.png"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    DecodedImage image;
    std::string error;
    ASSERT_TRUE(readPng(dir + "/page.png", image, error)) << error;
    // The driver's default: the whole 8.5 by 13.5 inch bed in 8-bit grey at 300 dpi.
    EXPECT_EQ(image.width, 2550u);
    // 13.5 inches at 300 dpi are 4050 lines, as 8.5 inches are 2550 pixels across.
    EXPECT_EQ(image.height, 4050u);
    EXPECT_EQ(image.bitDepth, 8);
    EXPECT_EQ(image.channels, 1);
    EXPECT_NEAR(image.dpiX, 300, 0.05);
    // The chart's top-left registration mark is black, the margin around it white.
    EXPECT_LT(image.at(120, 120), 40u);
    // At 300 dpi the mark is probed 0.4 inch from both edges and the margin 0.1 inch from them.
    // The limits leave room for tones that are not pure black or white.
    EXPECT_GT(image.at(30, 30), 215u);
    EXPECT_GT(image.at(2500, 4000), 215u);  // beyond the chart: the white lid
    EXPECT_NE(run.err.find("wrote page.png (png, 2550 x 4050, 8-bit grey, 300 dpi)"), std::string::npos)
        << run.err;
}

TEST(ScanTool, NoArgumentsWritesTheDefaultName) {
    std::string dir = freshDirectory("no_arguments");
    RunSetup terminal;
    terminal.stdoutTerminal = true;
    RunResult first = runTool({}, dir, terminal);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // Run in the same folder, where scan.png now exists, so the default name has to move on to
    // scan-2.png. With -q even the error stream must stay empty.
    RunResult second = runTool({"-q", "-y", "25.4"}, dir, terminal);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.err, "");
    // The list is in sorted order, where "-" comes before ".", so scan-2.png stands first.
    EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"scan-2.png", "scan.png"}));
}

TEST(ScanTool, ColourChannelsInOrder) {
    std::string dir = freshDirectory("colour_order");
    // The chart's first three patches are red, green and blue, 0.6 inch wide from 0.75 inch
    // at a pitch of 0.7, from 1.6 to 2.1 inches down.
    RunResult run = runTool({"--mode", "Color", "--resolution", "60", "-y", "76.2", "-o", "c.png"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    DecodedImage image;
    std::string error;
    ASSERT_TRUE(readPng(dir + "/c.png", image, error)) << error;
    for (int patch = 0; patch < 3; ++patch) {
        std::uint32_t x = static_cast<std::uint32_t>((0.75 + 0.7 * patch + 0.3) * 60), y = 111;
        for (int c = 0; c < 3; ++c) {
            if (c == patch)
                EXPECT_GT(image.at(x, y, c), 180u) << "patch " << patch << " channel " << c;
            else
                EXPECT_LT(image.at(x, y, c), 75u) << "patch " << patch << " channel " << c;
        }
    }
}

TEST(ScanTool, RefusedOptionsWriteNothing) {
    struct Case {
        std::vector<std::string> args;
        // 2 for an option the tool refuses, 3 when the emulator rejects its own settings.
        int exitCode;
        // Only a part of the error text, searched for anywhere in it, so the wording around it may
        // change.
        const char* message;
    };
    const Case cases[] = {
        {{"--resolution", "301"}, 2, "--resolution 301 is not offered: allowed 3 to 96 (step 3)"},
        {{"--depth", "7"}, 2, "--depth 7 is not offered for --mode Gray: allowed 8, 10, 12, 16"},
        {{"--mode", "Lineart", "--depth", "8"}, 2, "allowed 1"},
        {{"-x", "216"}, 2, "allowed up to 215.9 mm"},
        {{"--halftone", "12"}, 2, "allowed patterns 0, 1, 2"},
        {{"--brightness", "101"}, 2, "allowed -100 to 100"},
        {{"--colour"}, 2, "unknown option --colour"},
        {{"--emulator", "no-such-setting=1"}, 3, "the emulated scanner refused its settings"},
    };
    for (const Case& c : cases) {
        std::string dir = freshDirectory("refused");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "x.png"});
        RunResult run = runTool(args, dir);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0] << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(filesIn(dir).empty());
    }
}

// 10- and 12-bit depths are offered as the emulator itself reads its settings.
TEST(ScanTool, WideDepthsFollowTheEmulatorsAnnouncement) {
    // The setting is written in several forms: hexadecimal, with spaces and a trailing comment,
    // and after another setting and a semicolon. Where it is 0, depth 12 is refused with the exit
    // code of any option not offered.
    const struct {
        const char* settings;
        int exitCode;
    } cases[] = {{"inquiry71=0x001", 0}, {"inquiry71 = 0  # off", 2}, {"model=600; inquiry71=1", 0}};
    for (const auto& c : cases) {
        std::string dir = freshDirectory("wide");
        RunResult run =
            runTool({"--depth", "12", "-x", "10", "-y", "10", "--emulator", c.settings, "-o", "x.png"}, dir);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.settings << ": " << run.err;
    }
}

TEST(ScanTool, AnUnwritableFolderIsFoundBeforeScanning) {
    std::string dir = freshDirectory("unwritable");
    // Kept beside the folder and not in it, so the folder can still be required to be empty.
    std::string trace = dir + ".trace";
    RunResult run = runTool({"--trace", trace, "-o", "no-such-folder/x.png"}, dir);
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_NE(run.err.find("cannot write no-such-folder/x.png: No such file or directory"), std::string::npos)
        << run.err;
    std::ifstream in(trace);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The spaces match the command as a word of its own. If no trace was written, the text is
    // empty and the check holds too.
    EXPECT_EQ(text.find(" SCAN "), std::string::npos) << text;
    EXPECT_TRUE(filesIn(dir).empty());
}

TEST(ScanTool, DriverFailureIsNamedAndLeavesNoFile) {
    std::string dir = freshDirectory("read_fails");
    RunResult run = runTool({"--fault", "READ@2:transport", "-o", "x.png"}, dir);
    // A driver failure has its own code, apart from refusals (2 and 3), an unwritable path (5) and
    // interruption (130).
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_NE(run.err.find("QUILLON_STATUS_TRANSPORT_FAILURE (-1004)"), std::string::npos) << run.err;
    EXPECT_TRUE(filesIn(dir).empty());
}

TEST(ScanTool, InterruptionAbortsAndLeavesNoFile) {
    std::string dir = freshDirectory("interrupted");
    // A colour scan stopped in its second pass: the partial file is gone, the old one kept.
    { std::ofstream(dir + "/x.png") << "earlier"; }
    std::string trace = dir + ".trace";
    RunResult run = runTool({"--mode", "Color", "--resolution", "60", "--interrupt-after", "500", "--trace",
                             trace, "-o", "x.png"},
                            dir);
    // 130 is the shell's convention for a program ended by Ctrl-C: 128 plus signal number 2.
    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"x.png"});
    // "earlier" is 7 bytes long, so this size shows that the file from before the scan was not
    // overwritten.
    EXPECT_EQ(fs::file_size(dir + "/x.png"), 7u);
    // The scanner was told to stop: the last SCAN in the trace carries the stop byte.
    std::ifstream in(trace);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(trace);
    // Searches from the end, because starting the scan leaves SCAN entries of its own and only the
    // last one is the stop.
    std::size_t last = text.rfind(" SCAN ");
    ASSERT_NE(last, std::string::npos) << text;
    // Cuts out that one entry, up to the end of its line, so that bytes from a later command
    // cannot satisfy the check.
    std::string line = text.substr(last, text.find('\n', last) - last);
    EXPECT_NE(line.find("1b 00 00 00 40 00"), std::string::npos) << line;
}

TEST(ScanTool, TraceGoesToTheFile) {
    std::string dir = freshDirectory("trace");
    std::string trace = dir + ".trace";
    RunResult run = runTool({"-x", "25.4", "-y", "25.4", "--trace", trace, "-o", "x.png"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::ifstream in(trace);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(trace);
    // Each command must appear at least once; neither the order nor the number of times is
    // checked.
    for (const char* command : {"INQUIRY", "MODE_SELECT", "SET_WINDOW", "SCAN", "READ"})
        EXPECT_NE(text.find(command), std::string::npos) << command << " missing from the trace";
}

TEST(ScanTool, InformationWithoutScanning) {
    std::string dir = freshDirectory("information");
    RunResult list = runTool({"-L"}, dir);
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_NE(list.out.find("300-dpi class (model 0x50, driver model number 21), revision 1.00"),
              std::string::npos)
        << list.out;
    // The limits printed must be those of the chosen model: here the longest area is 330.2 mm, or
    // 13 inches, whereas the default 300 model scans 13.5.
    RunResult caps = runTool({"-A", "--model", "600"}, dir);
    EXPECT_EQ(caps.exitCode, 0);
    for (const char* line :
         {"600-dpi class (model 0x57, driver model number 9)", "Largest area: 215.9 x 330.2 mm",
          "2448 to 4800 (step 48)", "Halftone patterns: 0 (8x8)"})
        EXPECT_NE(caps.out.find(line), std::string::npos) << line << "\n" << caps.out;
    RunResult help = runTool({"--help"}, dir);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("130  interrupted"), std::string::npos);
    // Checked once after all three runs, so none of them may leave a file in the folder.
    EXPECT_TRUE(filesIn(dir).empty());
}

}  // namespace
}  // namespace quillon::tool::test
