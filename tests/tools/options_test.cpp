// The command line, and its checks against what a scanner offers.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <fstream>

#include "cli/option_report.h"
#include "cli/plan_options.h"
#include "cli/scanner_report.h"
#include "image_readers.h"

namespace quillon::tool::test {
namespace {

using host::test::temporaryPath;

// What the 300-dpi class reports, built as the capability report describes its lists.
ScannerOffer caps300(std::vector<unsigned> wide = {10, 12}) {
    ScannerOffer caps;
    caps.modelId = 21;
    caps.productRevision = 0x0100;
    // The lists end at 49 for contrast, 100 for brightness and -18 + 3 * 239 = 699 for exposure;
    // the refusal messages and the report tests quote these ends.
    for (int i = 0; i < 14; ++i) caps.contrast.push_back(-42 + 7 * i);
    for (int i = 0; i < 201; ++i) caps.brightness.push_back(-100 + i);
    for (int i = 0; i < 240; ++i) caps.exposure.push_back(-18 + 3 * i);
    // Four stretches with growing steps: 3 to 300 by 3, 306 to 600 by 6, 612 to 1200 by 12 and
    // 1224 to 2400 by 24. The order matters, as the replacements below go by index.
    for (int i = 0; i < 100; ++i) caps.resolutions.push_back(static_cast<std::uint16_t>(3 + 3 * i));
    for (int i = 0; i < 50; ++i) caps.resolutions.push_back(static_cast<std::uint16_t>(306 + 6 * i));
    for (int i = 0; i < 50; ++i) caps.resolutions.push_back(static_cast<std::uint16_t>(612 + 12 * i));
    for (int i = 0; i < 50; ++i) caps.resolutions.push_back(static_cast<std::uint16_t>(1224 + 24 * i));
    // Round values take the place of their neighbours: index 32 held 99, 66 held 201, 116 held 402
    // and 166 held 804. They break the even steps, so the text for the allowed resolutions has to
    // list them separately.
    caps.resolutions[32] = 100;
    caps.resolutions[66] = 200;
    caps.resolutions[116] = 400;
    caps.resolutions[166] = 800;
    const std::uint8_t sides[12] = {8, 8, 8, 8, 6, 5, 5, 4, 4, 4, 3, 2};
    for (std::uint8_t i = 0; i < 12; ++i) caps.halftones.push_back({i, sides[i]});
    caps.modeBits = 0x000F;
    caps.halftoneBits = 0x0007;
    // Areas are in thousandths of an inch, so 8500 by 13500 is 215.9 by 342.9 mm.
    caps.maxWidth = 8500;
    caps.maxHeight = 13500;
    caps.alternateWidth = 8000;
    caps.alternateHeight = 10000;
    caps.nativeHorizontalResolution = 300;
    caps.defaults.resolution = 300;
    caps.defaults.mode = 1;
    caps.defaults.bitsPerSample = 8;
    caps.defaults.halftoneKind = 1;
    caps.defaults.halftoneIndex = 5;
    caps.defaults.windowWidth = 8500;
    caps.defaults.windowHeight = 13500;
    // A flag set from the start, so the tests can see that applyPlan adds its own flags without
    // dropping the driver's.
    caps.defaults.toneFlags = 0x20;
    // Sample depths above 8 bits. An empty list leaves 8 as the only depth for grey.
    caps.wideDepths = std::move(wide);
    return caps;
}

bool parse(std::vector<const char*> args, ToolOptions& options, std::string& error) {
    // parseCommandLine takes its arguments in the form main gets them, so the program's name has
    // to come first. The vector is a copy, and the caller's list stays as it was.
    args.insert(args.begin(), "quillon-scan");
    return parseCommandLine(static_cast<int>(args.size()), args.data(), options, error);
}

// Parses and plans; returns the error, or "" with the plan filled.
std::string plan(std::vector<const char*> args, ScanPlan& result, const ScannerOffer& caps = caps300()) {
    ToolOptions options;
    std::string error;
    // The prefix tells a command line that did not parse from a plan the scanner's offer refused,
    // so a comparison with the whole message cannot mistake one for the other.
    if (!parse(std::move(args), options, error)) return "parse: " + error;
    if (!makePlan(options, caps, result, error)) return error;
    return "";
}

std::string writeFile(const std::string& name, const std::string& text) {
    std::string path = temporaryPath(name);
    // The stream is a temporary that closes at the end of this statement, so the text is written
    // out before a test hands the path to the parser. Reusing a name replaces the earlier file.
    std::ofstream(path) << text;
    return path;
}

TEST(CommandLine, FormsOfOptionsAndValues) {
    ToolOptions options;
    std::string error;
    // Mixes the ways to give a value: as the next argument, after =, and joined to a short option
    // as in -l10. The -10 after --brightness has to be read as its value although it begins with a
    // dash, and the repeated --fault has to collect its values in order.
    ASSERT_TRUE(parse({"-o", "a.tif", "--mode=grey", "-l10", "-t", "2.5", "--brightness", "-10", "--fault",
                       "x", "--fault=y", "-p", "--emulator", "model=600"},
                      options, error))
        << error;
    EXPECT_EQ(options.outputFile, "a.tif");
    EXPECT_EQ(options.mode, ScanMode::Gray);
    EXPECT_DOUBLE_EQ(*options.left, 10.0);
    EXPECT_DOUBLE_EQ(*options.top, 2.5);
    // One number fills all three channels, and perChannel remembers that it was given only once; a
    // grey scan accepts one value and refuses three.
    EXPECT_EQ(options.brightness->values, (std::array<int, 3>{-10, -10, -10}));
    EXPECT_FALSE(options.brightness->perChannel);
    EXPECT_EQ(options.faults, (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(options.progress);
    FileFormat format;
    EXPECT_TRUE(chooseFormat(options, options.outputFile, format, error));
    EXPECT_EQ(format, FileFormat::Tiff);
    // Friendly settings first, the raw text last so that it has the final word.
    EXPECT_EQ(emulatorSettings(options), "time=simulated\nfault=x\nfault=y\nmodel=600");
}

TEST(CommandLine, RefusalsNameTheOptionAndWhatIsExpected) {
    struct Case {
        std::vector<const char*> args;
        const char* message;
    };
    // These fail in the parser, before a scanner's offer is known. In the -x -5 case the dash does
    // not make an unknown option: -5 is taken as the value and then refused as a length. --mo is
    // refused because it begins both --mode and --model, while a prefix that fits one option is
    // accepted, as --reso is in the next test.
    const Case cases[] = {
        {{"--colour"}, "unknown option --colour"},
        {{"-Z"}, "unknown option -Z"},
        {{"page.png"}, "unexpected argument 'page.png'"},
        {{"--mode", "sepia"}, "option --mode: 'sepia' is not Color, Gray, Lineart or Halftone"},
        {{"--resolution"}, "option --resolution needs a value"},
        {{"--resolution", "3e2"}, "'3e2' is not a number of dots per inch"},
        {{"-x", "-5"}, "option -x: '-5' is not a length: millimetres, or with mm, cm or in"},
        {{"-x", "5ft"}, "'5ft' is not a length"},
        {{"--format", "gif"}, "'gif' is not png, pnm, tiff, jpeg or pdf"},
        {{"--batch=out.png"}, "'out.png' is not a file name pattern with one %d"},
        {{"--batch=a%db%d.png"}, "with one %d"},
        {{"--interrupt-after", "5:KILL"}, "optionally :SIGNAL[,SIGNAL...] (INT, TERM"},
        {{"--jpeg-quality", "0"}, "a quality from 1 to 100"},
        {{"--paper", "A3"}, "A4, Letter or Legal"},
        {{"--brightness", "1,2"}, "'1,2' is not a number, or three for R,G,B"},
        {{"--progress=yes"}, "option --progress takes no value"},
        {{"--time", "fast"}, "'fast' is not simulated or real"},
        {{"--mo", "Color"}, "option --mo is ambiguous: --mode, --model"},
        {{"--batch-increment", "0"}, "a step of page numbers other than 0"},
        {{"-f", "%d %x"}, "'%d %x' is not a format of %d, %v, %m, %t, %i, %n and %%"},
        {{"-B0"}, "'0' is not a size in KiB"},
        {{"--json"}, "--json goes with -A"},
        {{"--", "-o", "x.png"}, "unexpected argument '-o' after --"},
    };
    for (const Case& c : cases) {
        // Fresh options for each case, so that nothing an earlier command line stored can
        // influence the next one.
        ToolOptions options;
        std::string error;
        EXPECT_FALSE(parse(c.args, options, error)) << c.args[0];
        EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
    }
}

TEST(CommandLine, ScanimageHabits) {
    ToolOptions options;
    std::string error;
    // --reso is short for --resolution, and the number may carry its unit. -B stands without a
    // value here, so the -f after it must still be read as an option. A final -- with nothing
    // behind it is no error.
    ASSERT_TRUE(parse({"--reso", "300dpi", "--device", "quillon:emulator", "-B", "-f", "%i:%d%n", "--"},
                      options, error))
        << error;
    EXPECT_EQ(options.resolution, 300u);
    EXPECT_EQ(options.deviceName, "quillon:emulator");
    EXPECT_EQ(options.deviceFormat, "%i:%d%n");
    EXPECT_FALSE(options.batch) << "-B is --buffer-size, not --batch";
    std::string line;
    // The four texts answer %d, %v, %m and %t in that order, and the 2 answers %i. %% gives one
    // percent sign, so the %%%n at the end becomes a percent sign and a line break.
    ASSERT_TRUE(
        formatDevice("%d is a %v %m %t (%i) 100%%%n", {"quillon:emulator", "Q", "M", "flatbed"}, 2, line));
    EXPECT_EQ(line, "quillon:emulator is a Q M flatbed (2) 100%\n");

    // Any batch option, or several pages on the glass, is a batch.
    struct Case {
        std::vector<const char*> args;
        std::string pattern;
    };
    // An empty pattern means a batch for which no file name pattern was given, which differs from
    // no batch at all. In the last case the count alone starts a batch, and the pattern that
    // follows must still be stored.
    const Case batches[] = {
        {{"-b"}, ""},
        {{"-bp%d.png"}, "p%d.png"},
        {{"--batch-count", "2"}, ""},
        {{"--batch-start", "4"}, ""},
        {{"--batch-increment", "-2"}, ""},
        {{"--batch-prompt"}, ""},
        {{"--batch-print"}, ""},
        {{"--document", "a.png", "--document", "b.png"}, ""},
        {{"--batch-count", "2", "--batch=p%d.png"}, "p%d.png"},
    };
    for (const Case& c : batches) {
        ToolOptions batch;
        ASSERT_TRUE(parse(c.args, batch, error)) << c.args[0] << ": " << error;
        // Stops the test here when no batch was set, because the next line dereferences the
        // optional.
        ASSERT_TRUE(batch.batch) << c.args[0];
        EXPECT_EQ(*batch.batch, c.pattern) << c.args[0];
    }
    ToolOptions one;
    ASSERT_TRUE(parse({"--document", "a.png"}, one, error));
    EXPECT_FALSE(one.batch);
}

TEST(CommandLine, FormatFromTheNameAndItsContradictions) {
    struct Case {
        const char* name;
        std::optional<FileFormat> given;
        bool force;
        std::optional<FileFormat> format;  // none: refused
        const char* message;
    };
    // The extension is compared without regard to case. A name without one gives PNG and the name
    // - gives PNM, unless a format was given. With dir.v2/x the dot belongs to the directory, so
    // it must not be read as an extension. A given format that contradicts the name, or a name
    // with an unknown extension, passes only with force.
    const Case cases[] = {
        {"x.PNG", {}, false, FileFormat::Png, ""},
        {"x.tiff", {}, false, FileFormat::Tiff, ""},
        {"x.pgm", {}, false, FileFormat::Pnm, ""},
        {"x.jpg", {}, false, FileFormat::Jpeg, ""},
        {"x.pdf", {}, false, FileFormat::Pdf, ""},
        {"noextension", {}, false, FileFormat::Png, ""},
        {"-", {}, false, FileFormat::Pnm, ""},
        {"-", FileFormat::Png, false, FileFormat::Png, ""},
        {"x.gif", {}, false, {}, "cannot write .gif files (x.gif): the name must end in one of .png"},
        {"x.gif", FileFormat::Png, true, FileFormat::Png, ""},
        {"x.png", FileFormat::Pnm, false, {}, "--format pnm contradicts the name x.png (a png name)"},
        {"x.png", FileFormat::Pnm, true, FileFormat::Pnm, ""},
        {"dir.v2/x", FileFormat::Tiff, false, FileFormat::Tiff, ""},
    };
    for (const Case& c : cases) {
        ToolOptions options;
        options.format = c.given;
        options.forceFormat = c.force;
        FileFormat format = FileFormat::Png;
        std::string error;
        bool ok = chooseFormat(options, c.name, format, error);
        EXPECT_EQ(ok, c.format.has_value()) << c.name << ": " << error;
        // A refused name leaves no format worth comparing, so only the message is checked then.
        if (ok)
            EXPECT_EQ(format, *c.format) << c.name;
        else
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // A Netpbm name says its kind.
    ToolOptions options;
    std::string error;
    EXPECT_FALSE(extensionFitsImage(options, "c.pgm", true, false, error));
    EXPECT_NE(error.find("c.pgm: a colour scan is written as .ppm or .pnm, not .pgm"), std::string::npos)
        << error;
    // The two flags say colour and one bit per pixel. A grey image is neither, so .pbm is refused
    // for it and .pgm fits, while .pnm is accepted even for colour.
    EXPECT_FALSE(extensionFitsImage(options, "g.pbm", false, false, error));
    EXPECT_TRUE(extensionFitsImage(options, "g.pgm", false, false, error));
    EXPECT_TRUE(extensionFitsImage(options, "b.pbm", false, true, error));
    EXPECT_TRUE(extensionFitsImage(options, "c.pnm", true, false, error));
}

TEST(CommandLine, LengthsWithUnitsAndBatchNames) {
    ToolOptions options;
    std::string error;
    // Lengths are kept in millimetres: 8.5 * 25.4 = 215.9, 21 cm is 210, and a bare number counts
    // as millimetres already.
    ASSERT_TRUE(parse({"-x", "8.5in", "-y", "21cm", "-l", "3mm", "-t", "2"}, options, error)) << error;
    EXPECT_DOUBLE_EQ(*options.width, 215.9);
    EXPECT_DOUBLE_EQ(*options.height, 210.0);
    EXPECT_DOUBLE_EQ(*options.left, 3.0);
    std::string name;
    // The pattern accepts %d with a padded width, so 12 under %03d gives 012. Another conversion,
    // such as %s, must be refused.
    EXPECT_TRUE(batchName("out%d.png", 7, name));
    EXPECT_EQ(name, "out7.png");
    EXPECT_TRUE(batchName("p-%03d.tif", 12, name));
    EXPECT_EQ(name, "p-012.tif");
    EXPECT_FALSE(batchName("p-%s.tif", 1, name));
}

TEST(ScanPlanTest, DefaultsAreTheDriversGreyScanOfTheWholeBed) {
    ScanPlan p;
    // Without options the plan is drawn from the defaults in the scanner's offer, so the numbers
    // below are those caps300 put there.
    ASSERT_EQ(plan({}, p), "");
    EXPECT_EQ(p.mode, ScanMode::Gray);
    EXPECT_EQ(p.scannerBits, 8u);
    EXPECT_EQ(p.resolution, 300u);
    EXPECT_EQ(p.windowWidth, 8500);
    EXPECT_EQ(p.windowHeight, 13500);
    QuillonScanAttributeBlock block = caps300().defaults;
    applyPlan(p, block);
    // The + turns the packed field into a plain value, because EXPECT_EQ takes its arguments by
    // reference and a packed field cannot be bound to one.
    EXPECT_EQ(+block.mode, QUILLON_MODE_MONO);
    EXPECT_EQ(+block.toneFlags, 0x20);            // the driver's default flags stay
    const std::uint8_t* table = block.toneTable;  // packed fields are read by value
    EXPECT_EQ(table, nullptr);
}

TEST(ScanPlanTest, ModesAndDepths) {
    struct Case {
        std::vector<const char*> args;
        ScanMode mode;
        // scannerBits is what the scanner is asked for and fileDepth what is written. They part
        // above 8 bits, where 10 or 12 bits go into 16-bit samples.
        unsigned scannerBits, fileDepth;
        bool scaled;
        std::uint16_t halftoneKind;
    };
    // A depth of 1 alone selects Lineart and a pattern number alone selects Halftone. Wide samples
    // are scaled to the 16-bit range unless --raw-samples keeps the scanner's numbers. Grey and
    // colour keep halftone kind 1 from the defaults.
    const Case cases[] = {
        {{"--mode", "Color"}, ScanMode::Color, 8, 8, false, 1},
        {{"--depth", "1"}, ScanMode::Lineart, 1, 1, false, QUILLON_HALFTONE_THRESHOLD},
        {{"--halftone", "11"}, ScanMode::Halftone, 1, 1, false, QUILLON_HALFTONE_BUILT_IN},
        {{"--mode", "Halftone"}, ScanMode::Halftone, 1, 1, false, QUILLON_HALFTONE_BUILT_IN},
        {{"--depth", "12"}, ScanMode::Gray, 12, 16, true, 1},
        {{"--depth", "10", "--raw-samples"}, ScanMode::Gray, 10, 16, false, 1},
        {{"--depth", "16", "--mode", "color"}, ScanMode::Color, 12, 16, true, 1},  // the widest the scanner
                                                                                   // has
    };
    for (const Case& c : cases) {
        ScanPlan p;
        ASSERT_EQ(plan(c.args, p), "") << c.args[0];
        EXPECT_EQ(p.mode, c.mode) << c.args[0];
        EXPECT_EQ(p.scannerBits, c.scannerBits) << c.args[0];
        EXPECT_EQ(p.fileDepth, c.fileDepth) << c.args[0];
        EXPECT_EQ(p.scaleSamples, c.scaled) << c.args[0];
        EXPECT_EQ(p.halftoneKind, c.halftoneKind) << c.args[0];
    }
    ScanPlan p;
    // The same request falls back to 10 bits on a scanner that has no 12, so 16 means the widest
    // depth on offer.
    ASSERT_EQ(plan({"--depth", "16"}, p, caps300({10})), "");
    EXPECT_EQ(p.scannerBits, 10u);
}

TEST(ScanPlanTest, RefusalsSayWhatIsAllowed) {
    // The poorer scanner: no wide depths, no colour and no built-in patterns. The messages must
    // describe the offer at hand, so the same options can be refused here and accepted with the
    // normal one.
    ScannerOffer noColour = caps300({});
    noColour.modeBits = 0x0001;
    noColour.halftones.clear();
    struct Case {
        std::vector<const char*> args;
        const char* message;
        const ScannerOffer* caps;
    };
    std::string badPattern = writeFile("pattern_3x2.txt", "1 2 3\n4 5 6\n");
    // A hundred pairs of blanks with the first blank replaced by 1, so despite the file's name it
    // holds a single number.
    std::string badTable = writeFile("tone_100.txt", std::string(100 * 2, ' ').replace(0, 1, "1"));
    // 256 numbers do form a square, so this file passes the test for shape and is refused only for
    // its side of 16, one above the limit.
    std::string square16 = writeFile("pattern_16x16.txt", [] {
        std::string text;
        for (int i = 0; i < 256; ++i) text += std::to_string(i) + (i % 16 == 15 ? "\n" : " ");
        return text;
    }());
    // The cases keep pointers to the offers and into the file names, so all of these must be
    // declared before the array and live as long as it.
    const ScannerOffer normal = caps300();
    // Positions are rounded to thousandths of an inch before the rest of the bed is worked out.
    // For -l 10 that is 394, which leaves 8500 - 394 = 8106, or 205.89 mm, and so 205.95 is too
    // much. 333 dpi lies midway between 330 and 336, so both are named. 4294967296 is 2 to the
    // 32nd, which would turn into pattern 0 if it were cut to 32 bits.
    const Case cases[] = {
        {{"--resolution", "333"},
         "--resolution 333 is not offered: allowed 3 to 96 (step 3), 100, 102 to 198 (step 3), "
         "200, 204 to 300 (step 3), 306 to 396 (step 6), 400, 408 to 600 (step 6), 612 to 792 "
         "(step 12), 800, 816 to 1200 (step 12), 1224 to 2400 (step 24) dpi; nearest: 330 336",
         &normal},
        {{"--resolution", "4800"}, "nearest: 2400", &normal},
        {{"--depth", "12"}, "--depth 12 is not offered for --mode Gray: allowed 8", &noColour},
        {{"--depth", "4"}, "--depth 4 is not offered for --mode Gray: allowed 8, 10, 12, 16", &normal},
        {{"--mode", "gray", "--depth", "1"}, "(1 bit is --mode Lineart or Halftone)", &normal},
        {{"--mode", "lineart", "--depth", "8"}, "allowed 1 (more bits need --mode Gray or Color)", &normal},
        {{"--mode", "color"}, "--mode Color is not offered: this scanner has no colour", &noColour},
        {{"--raw-samples"}, "--raw-samples goes with --depth 10 or 12", &normal},
        {{"--mode", "lineart", "--halftone", "3"},
         "--halftone goes with --mode Halftone, not Lineart",
         &normal},
        {{"--halftone", "12"},
         "--halftone 12 is not offered: allowed patterns 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11",
         &normal},
        {{"--mode", "halftone"}, "needs --halftone FILE: this scanner has no built-in patterns", &noColour},
        {{"--halftone", badPattern.c_str()}, "6 numbers do not make a square pattern", &normal},
        {{"--tone-table", badTable.c_str()}, "1 numbers: allowed 256, 1024 or 4096", &normal},
        {{"-x", "250"}, "-x 250 mm is not offered from -l 0 mm: allowed up to 215.9 mm", &normal},
        {{"-l", "200", "-x", "20"}, "allowed up to 15.9 mm", &normal},
        // The lengths as given, and decimals enough to tell the allowed one from them.
        {{"-l", "10", "-x", "205.95"},
         "-x 205.95 mm is not offered from -l 10 mm: allowed up to 205.89 mm",
         &normal},
        {{"-l", "215.88"}, "-l 215.88 mm is not offered: allowed 0 to 215.81 mm", &normal},
        {{"--halftone", "4294967296"}, "--halftone 4294967296 is not offered", &normal},
        {{"-t", "343"}, "-t 343 mm is not offered: allowed 0 to 342.81 mm (the bed is 342.9 mm)", &normal},
        // Past the bed is refused whether the length has a unit or not; only --paper clips.
        {{"-t", "300", "-y", "50"}, "-y 50 mm is not offered from -t 300 mm: allowed up to 42.9 mm", &normal},
        {{"-t", "300", "-y", "50mm"},
         "-y 50 mm is not offered from -t 300 mm: allowed up to 42.9 mm",
         &normal},
        {{"-l", "1in", "-x", "9in"},
         "-x 228.6 mm is not offered from -l 25.4 mm: allowed up to 190.5 mm",
         &normal},
        {{"--halftone", square16.c_str()},
         "a 16 x 16 pattern is larger than the scanner takes: allowed n x n with n from 1 to 15",
         &normal},
        {{"-y", "0.01"}, "-y 0.01 mm is less than one pixel", &normal},
        {{"--contrast", "5"}, "--contrast 5 is not offered: allowed -42 to 49 (step 7)", &normal},
        {{"--exposure", "700"}, "allowed -18 to 699 (step 3)", &normal},
        {{"--brightness", "1,2,3"},
         "--brightness takes one value for --mode Gray (three are for Color)",
         &normal},
        {{"--shadow", "256"}, "--shadow 256 is not allowed: 0 to 255", &normal},
    };
    for (const Case& c : cases) {
        ScanPlan p;
        // An accepted plan gives an empty string, in which no message is found, so a wrongly
        // accepted option fails the check as well.
        std::string error = plan(c.args, p, *c.caps);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.args[0] << " gave: " << error;
    }
}

// Below a pixel the message shows hundredths, and the smallest size it names is taken while a
// hundredth less is not.
TEST(ScanPlanTest, AreaBelowOnePixelNamesTheSmallestSize) {
    ScannerOffer caps600 = caps300();
    caps600.defaults.resolution = 600;
    struct Case {
        const ScannerOffer* caps;
        const char* refused;
        const char* message;
        const char* smallest;
    };
    const ScannerOffer normal = caps300();
    // At 300 dpi a pixel is 3.33 thousandths of an inch. 0.08 mm rounds to 3 thousandths and falls
    // short, while 0.09 mm rounds to 4 and is enough. At 600 dpi a pixel is 1.67 thousandths, so
    // 0.03 mm gives 1 and is refused, and 0.04 mm gives 2.
    const Case cases[] = {
        {&normal, "0.05", "-x 0.05 mm is less than one pixel: allowed from 0.09 mm", "0.09"},
        {&normal, "0.08", "-x 0.08 mm is less than one pixel: allowed from 0.09 mm", "0.09"},
        {&normal, "0", "-x 0 mm is less than one pixel: allowed from 0.09 mm", "0.09"},
        {&caps600, "0.03", "-x 0.03 mm is less than one pixel: allowed from 0.04 mm", "0.04"},
    };
    for (const Case& c : cases) {
        ScanPlan p;
        // The whole message is compared here, not a part of it, so a change of wording fails too.
        EXPECT_EQ(plan({"-x", c.refused}, p, *c.caps), c.message);
        EXPECT_EQ(plan({"-x", c.smallest}, p, *c.caps), "") << c.smallest;
    }
}

TEST(ScanPlanTest, AreaInMillimetres) {
    ScanPlan p;
    // 25.4 mm is 1000 thousandths of an inch, so the four lengths convert without rounding.
    ASSERT_EQ(plan({"-l", "25.4", "-t", "12.7", "-x", "50.8", "-y", "101.6"}, p), "");
    EXPECT_EQ(p.windowLeft, 1000);
    EXPECT_EQ(p.windowTop, 500);
    EXPECT_EQ(p.windowWidth, 2000);
    EXPECT_EQ(p.windowHeight, 4000);
    // The width of 2000 from the plan before must not linger in p. 200 mm rounds to 7874, and
    // without -x the window takes the remaining 626.
    ASSERT_EQ(plan({"-l", "200"}, p), "");  // the rest of the bed
    EXPECT_EQ(p.windowLeft, 7874);
    EXPECT_EQ(p.windowWidth, 8500 - 7874);
    // Lengths equal to the bed must be accepted, so the conversion may not carry them past 8500
    // and 13500.
    ASSERT_EQ(plan({"-x", "215.9", "-y", "342.9"}, p), "");  // the whole bed, exactly
    EXPECT_EQ(p.windowWidth, 8500);
    EXPECT_EQ(p.windowHeight, 13500);
}

TEST(ScanPlanTest, HalftoneAndToneTableFiles) {
    // The reader has to cope with a comment line, commas, blanks, line breaks and hexadecimal:
    // 0x80 becomes 128. Four numbers make a pattern with a side of 2.
    std::string pattern = writeFile("pattern_2x2.txt", "# a 2x2 pattern\n10, 200\n0x80 64\n");
    std::string table;
    // The table runs backwards, so entry 0 is 255 and cannot be confused with an identity table.
    for (int i = 0; i < 256; ++i) table += std::to_string(255 - i) + (i % 16 == 15 ? "\n" : " ");
    std::string tableFile = writeFile("tone_256.txt", table);
    ScanPlan p;
    ASSERT_EQ(plan({"--halftone", pattern.c_str(), "--tone-table", tableFile.c_str()}, p), "");
    EXPECT_EQ(p.halftoneKind, QUILLON_HALFTONE_CUSTOM);
    EXPECT_EQ(p.customPatternSize, 2);
    EXPECT_EQ(p.customPattern, (std::vector<std::uint8_t>{10, 200, 128, 64}));
    ASSERT_EQ(p.toneTable.size(), 256u);
    EXPECT_EQ(p.toneTable[0], 255);
    EXPECT_EQ(p.toneTableSize, QUILLON_TONE_TABLE_256);
    QuillonScanAttributeBlock block = caps300().defaults;
    applyPlan(p, block);
    const std::uint8_t* customPattern = block.customPattern;
    // The block points into the plan's own vector and holds no copy. The plan therefore has to
    // outlive the block's use and must not be planned again in the meantime.
    EXPECT_EQ(customPattern, p.customPattern.data());
    EXPECT_EQ(+block.customPatternSize, 2);
    EXPECT_EQ(+block.toneFlags, 0x20 | QUILLON_TONE_TABLE);

    // One row serves all three channels of a colour scan; 1024 entries at 12 bits go as
    // two bytes each, little-endian.
    std::string wide;
    // Multiples of 4 reach 1023 * 4 = 4092, which still fits in 12 bits and needs its second byte.
    for (int i = 0; i < 1024; ++i) wide += std::to_string(i * 4) + " ";
    std::string wideFile = writeFile("tone_1024.txt", wide);
    ASSERT_EQ(plan({"--mode", "color", "--depth", "12", "--tone-table", wideFile.c_str()}, p), "");
    // Three channels of 1024 entries with two bytes each, 6144 bytes in all.
    ASSERT_EQ(p.toneTable.size(), 3u * 2048u);
    // The last entry of the first channel: 4092 is 0x0FFC, stored as 0xFC and then 0x0F. Byte 2048
    // + 2 below is the low byte of entry 1 in the second channel, and its 4 shows that the row was
    // repeated.
    EXPECT_EQ(p.toneTable[2 * 1023], (4092 & 0xFF));
    EXPECT_EQ(p.toneTable[2 * 1023 + 1], 4092 >> 8);
    EXPECT_EQ(p.toneTable[2048 + 2], 4);
    EXPECT_EQ(p.toneTableSize, QUILLON_TONE_TABLE_1024);
}

TEST(ScanPlanTest, PerChannelValuesReachTheBlock) {
    ScanPlan p;
    // Single values are mixed with triples: one brightness and one highlight have to reach all
    // three channels, while the others keep their order. -42,0,49 begins with a dash and must
    // still be read as a value. Its ends, and those of the exposures, are the limits of the
    // offered ranges.
    ASSERT_EQ(plan({"--mode", "color", "--contrast", "-42,0,49", "--brightness", "5", "--exposure",
                    "-18,0,699", "--shadow", "10,20,30", "--highlight", "200"},
                   p),
              "");
    QuillonScanAttributeBlock block = caps300().defaults;
    applyPlan(p, block);
    EXPECT_EQ(+block.mode, QUILLON_MODE_COLOUR_THREE_PASS);
    EXPECT_EQ(+block.channelParamA[0], -42);
    EXPECT_EQ(+block.channelParamA[2], 49);
    EXPECT_EQ(+block.channelParamB[1], 5);
    EXPECT_EQ(+block.channelParamC[2], 699);
    const std::uint8_t* levels = block.toneLevels;
    // The levels are read by index below, so a null pointer has to end the test here.
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(+block.toneFlags, 0x20 | QUILLON_TONE_SHADOW | QUILLON_TONE_HIGHLIGHT);
    // shadow at byte 2c, highlight at 12 + 2c
    EXPECT_EQ(levels[0], 10);
    EXPECT_EQ(levels[2], 20);
    EXPECT_EQ(levels[4], 30);
    EXPECT_EQ(levels[12], 200);
    // Byte 12 + 2 * 2 is the highlight of the third channel, filled from the single 200.
    EXPECT_EQ(levels[16], 200);
}

TEST(ScanPlanTest, LengthsWithUnitsAndPaperAreClippedToTheBed) {
    struct Case {
        std::vector<const char*> args;
        std::uint16_t width, height;  // thousandths of an inch
        const char* notice;           // "" for none
    };
    // 21 cm is 8267.7 thousandths of an inch and rounds to 8268. Legal paper is 355.6 mm long, or
    // 14000, and is cut to the 13500 of the bed. Starting at 100 mm, or 3937, leaves 13500 - 3937
    // = 9563, which is the 242.9 mm in the notice.
    const Case cases[] = {
        {{"-x", "8.5in", "-y", "21cm"}, 8500, 8268, ""},
        {{"--paper", "A4"}, 8268, 11693, ""},
        {{"--paper", "Letter"}, 8500, 11000, ""},
        {{"--paper", "Legal"},
         8500,
         13500,
         "-y 355.6 mm runs past the bed: scanning 342.9 mm from -t 0.0 mm"},
        {{"--paper", "Legal", "-t", "100"}, 8500, 9563, "scanning 242.9 mm from -t 100.0 mm"},
    };
    for (const Case& c : cases) {
        ScanPlan p;
        ASSERT_EQ(plan(c.args, p), "") << c.args[1];
        EXPECT_EQ(p.windowWidth, c.width) << c.args[1];
        EXPECT_EQ(p.windowHeight, c.height) << c.args[1];
        // Joined into one text, so that a case without a notice can be compared with the empty
        // string and a failure prints whatever was said.
        std::string notices;
        for (const std::string& n : p.notices) notices += n + "\n";
        if (*c.notice == '\0')
            EXPECT_EQ(notices, "") << c.args[1];
        else
            EXPECT_NE(notices.find(c.notice), std::string::npos) << notices;
    }
}

// The report's ranges are what the checks accept: each end is taken, a hundredth past it is not.
TEST(CapabilityText, JsonRangesAreExactlyWhatIsAccepted) {
    const ScannerOffer normal = caps300();
    ScannerOffer wider = caps300();
    // The smallest size and the largest offset depend on the pixel, so the ranges are checked at a
    // second resolution too.
    wider.defaults.resolution = 600;
    const ScannerOffer& caps600 = wider;
    for (const ScannerOffer* caps : {&normal, &caps600}) {
        ToolOptions options;
        options.capabilities = options.json = true;
        // The room left for -x depends on where the area begins, so the report is made with a left
        // edge of 100 mm and accepts uses the same edge for -x.
        options.left = 100.0;
        ScanPlan current;
        std::string error;
        ASSERT_TRUE(makePlan(options, *caps, current, error)) << error;
        std::string json = optionReportJson(*caps, current, options);
        for (const char* name : {"-l", "-t", "-x", "-y"}) {
            // Finds the option's own entry first; the search for its range then starts from there,
            // so it cannot pick up the range of an earlier option.
            std::size_t at = json.find(std::string("{\"name\": \"") + name + "\"");
            ASSERT_NE(at, std::string::npos) << name;
            double least = -1, most = -1;
            // The format has to match the report's spacing exactly. A count below 2 means that a
            // limit was missing or written differently.
            ASSERT_EQ(std::sscanf(json.c_str() + json.find("\"allowed\": ", at),
                                  "\"allowed\": {\"min\":%lf,\"max\":%lf}", &least, &most),
                      2)
                << json.substr(at, 120);
            bool size = name[1] == 'x' || name[1] == 'y';
            // Plans one length by itself and tells only whether it passed. The nested choice below
            // picks the field for the option's letter, so for -l the tested value is the left edge
            // itself.
            auto accepts = [&](double mm) {
                ToolOptions o;
                if (name[1] == 'x') o.left = 100.0;
                (name[1] == 'l' ? o.left : name[1] == 't' ? o.top : name[1] == 'x' ? o.width : o.height) = mm;
                ScanPlan p;
                std::string error;
                return makePlan(o, *caps, p, error);
            };
            EXPECT_TRUE(accepts(most)) << name << " max " << most;
            EXPECT_FALSE(accepts(most + 0.01)) << name << " max " << most;
            // Sizes start at one pixel, so both sides of their lower limit are tried. Offsets
            // start at 0, and only that number is checked.
            if (size) {
                EXPECT_TRUE(accepts(least)) << name << " min " << least;
                EXPECT_FALSE(accepts(least - 0.01)) << name << " min " << least;
            } else {
                EXPECT_EQ(least, 0.0) << name;
            }
        }
        // The shadow stays below the highlight.
        EXPECT_NE(json.find("{\"name\": \"--shadow\", \"current\": 0, \"allowed\": {\"min\":0,\"max\":254}}"),
                  std::string::npos)
            << json;
        // The two limits hold each other apart: with the shadow at 0 the highlight may go down to
        // 1, and with the highlight at 255 the shadow may go up to 254.
        EXPECT_NE(
            json.find("{\"name\": \"--highlight\", \"current\": 255, \"allowed\": {\"min\":1,\"max\":255}}"),
            std::string::npos)
            << json;
        // A pattern file is accepted too, and only in Halftone mode.
        EXPECT_NE(
            json.find("\"allowed\": {\"patterns\":[0,1,2,3,4,5,6,7,8,9,10,11],\"file\":{\"side\":{\"min\":1,"
                      "\"max\":15},\"threshold\":{\"min\":0,\"max\":255}},\"modes\":[\"Halftone\"]}"),
            std::string::npos)
            << json;
    }
}

TEST(CapabilityText, RevisionAndRuns) {
    EXPECT_EQ(revisionText(0x0100), "1.00");
    // The high byte is the whole number and the low byte the two decimals, read as a binary
    // number: 0x0D is 13.
    EXPECT_EQ(revisionText(0x020D), "2.13");
    // Two values are listed singly, while 5, 10, 15 shrink to a range with its step. 17 breaks the
    // step and stands alone.
    EXPECT_EQ(describeRuns({1, 2}), "1, 2");
    EXPECT_EQ(describeRuns({5, 10, 15, 17}), "5 to 15 (step 5), 17");
    std::string report = capabilityReport(caps300());
    // Looks for fragments, so the layout around them may change. The pattern sizes come from the
    // sides in caps300, and 8500 by 13500 thousandths must appear in both millimetres and inches.
    for (const char* line :
         {"300-dpi class (driver model number 21), revision 1.00",
          "Modes: Color (three passes), Gray, Lineart, Halftone", "Depths: 1, 8, 10, 12, 16",
          "Largest area: 215.9 x 342.9 mm (8.500 x 13.500 in)", "Alternate area: 203.2 x 254.0 mm", "0 (8x8)",
          "11 (2x2)", "--contrast: -42 to 49 (step 7)", "1224 to 2400 (step 24)"})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
}

}  // namespace
}  // namespace quillon::tool::test
