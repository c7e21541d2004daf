// Whole scans through the six exports against the emulated scanner, on both model classes.
// Each delivered image is checked byte for byte: direct scans against the lines the device
// sends, interpolated ones against those lines run through the plain reference kernels. The
// scan buffers and the host's buffers start poisoned, and the host's have guard bytes around
// their exact size, so a byte nobody wrote or one written past the buffer fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "command/sense.h"
#include "common/block_layout.h"
#include "common/byte_fields.h"
#include "emulator_backend.h"
#include "interface/exports.h"
#include "interface/module_load.h"
#include "patterns/halftone_patterns.h"
#include "platform/calling_convention.h"
#include "platform/global_memory.h"
#include "reference_kernels.h"
#include "virtual_clock.h"

namespace quillon::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One scanner class as the tests see it. `settings` is the text handed to the emulator. The two
// resolutions decide how an image is checked: above `base` the library widens lines, above
// `maxResolution` it also blends extra lines between them. The bed size cuts windows that run past
// its edge.
struct Model {
    const char* settings;
    std::uint16_t base, maxResolution;
    std::uint16_t bedWidth, bedHeight;  // thousandths of an inch
};
// In both classes `maxResolution` is twice `base`, and the sample count in scanAndCheck leans on
// that: its factor 2 over `maxResolution` equals 1 over `base`. A model with another ratio would
// need that formula changed.
constexpr Model kModel300{"model=300; warmup-ms=0", 300, 600, 8500, 13500};
constexpr Model kModel600{"model=600; warmup-ms=0", 600, 1200, 8500, 13000};

// What the host asks for, on top of the default block.
struct Request {
    // The tests use 1 for a single grey pass, 4 for channel 2 alone and 14 for colour in three
    // passes.
    std::uint16_t mode = 1;
    std::uint16_t resolution = 0;  // 0: the base resolution
    std::uint16_t bitsPerSample = 8;
    // 1 means a plain threshold. For other kinds the reference dithers, with `customPattern` if it
    // is set and with the built-in pattern at `halftoneIndex` otherwise.
    std::uint16_t halftoneKind = 1;
    std::uint16_t halftoneIndex = 5;
    std::uint16_t modeFlags = 1;
    // In the order left, top, width, height, as attributesFor copies them into the block.
    std::uint16_t window[4] = {500, 700, 1000, 500};  // thousandths of an inch
    // Borrowed, as is `toneTable`: the block gets the raw address of the vector's data, so the
    // vector must outlive the scan and must not be resized during it.
    const Bytes* customPattern = nullptr;
    const Bytes* toneTable = nullptr;  // 256-entry rows
};

// The library's output for one pass, made from the device's lines with the reference kernels.
Bytes referenceOutput(const Bytes& scanned, std::uint16_t scannedLineBytes, const Model& model,
                      std::uint16_t requested, bool interpolateY, std::uint16_t outputSamples,
                      int bytesPerSample, const Request& request) {
    // Depths 0 to 3 all count as one-bit output here and in scanAndCheck; the two tests must
    // agree, since one sizes the lines and the other makes them.
    const bool bilevel = request.bitsPerSample < 4;
    const std::uint32_t scannedLines = scanned.size() / scannedLineBytes;
    // The second field is the excess over the base resolution: 402 on the 300 class gives 300 and
    // 102.
    WidenState widen{model.base, static_cast<std::uint16_t>(requested - model.base), 0};
    // Below `maxResolution` this subtraction wraps (402 - 600 becomes 65338), but `blend` is read
    // only when `interpolateY` is set, which means the request is above it.
    BlendState blend{true, static_cast<std::uint16_t>(requested - model.maxResolution), 0};
    const std::uint8_t* pattern = nullptr;
    std::uint16_t side = 0;
    if (bilevel && request.halftoneKind != 1) {
        // A custom pattern comes without its side, so the side is found as the smallest one whose
        // square holds all the bytes: 16 bytes give 4. The pattern has to be square for the row
        // offsets below to be right.
        if (request.customPattern != nullptr) {
            pattern = request.customPattern->data();
            side = 1;
            while (side * side < request.customPattern->size()) ++side;
        } else {
            pattern = builtInPatternPointers[request.halftoneIndex];
            side = patternSizeTable[request.halftoneIndex];
        }
    }
    // Without a host table the identity table stands in, so the threshold sees the grey value
    // itself. The dithering branch does not use this table.
    Bytes table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = request.toneTable != nullptr ? (*request.toneTable)[i] : static_cast<std::uint8_t>(i);

    // `grey` is one output line of scratch space, overwritten by each call of `emit`.
    Bytes output, grey(static_cast<std::size_t>(outputSamples) * bytesPerSample);
    // Counts output lines, not scanned ones, so the pattern runs on through blended lines. With
    // side 4 the rows go 0, 1, 2, 3, 0.
    std::uint16_t patternRow = 0;
    // Takes one line at scanned width, widens it and appends it as grey or as packed bits.
    // Reduction to bits comes last, so thresholds and patterns are applied to the interpolated
    // samples and not to the scanned ones.
    auto emit = [&](const std::uint8_t* line) {
        reference::widen(grey.data(), line, scannedLineBytes / bytesPerSample, outputSamples, widen,
                         bytesPerSample);
        if (!bilevel) {
            output.insert(output.end(), grey.begin(), grey.end());
            return;
        }
        // Rounded up to whole bytes: 1001 samples take 126 bytes, the last one partly used.
        Bytes packed((outputSamples + 7) / 8);
        if (pattern != nullptr) {
            reference::ditherPack(packed.data(), grey.data(), outputSamples, pattern + patternRow * side,
                                  side);
            patternRow = static_cast<std::uint16_t>((patternRow + 1) % side);
        } else {
            reference::thresholdPack(packed.data(), grey.data(), outputSamples, table.data());
        }
        output.insert(output.end(), packed.begin(), packed.end());
    };
    // `previous` holds the scanned line before the current one; `group` holds the lines that one
    // scanned line turns into.
    Bytes previous(scannedLineBytes), group;
    for (std::uint32_t j = 0; j < scannedLines; ++j) {
        const std::uint8_t* line = scanned.data() + static_cast<std::size_t>(j) * scannedLineBytes;
        // Between `base` and `maxResolution` each scanned line yields exactly one output line, so
        // only the width changes.
        if (!interpolateY) {
            emit(line);
            continue;
        }
        // The first line has no predecessor, so it is blended with itself.
        if (blend.first) {
            std::memcpy(previous.data(), line, scannedLineBytes);
            blend.first = false;
        }
        // `d` is asked for anew at each scanned line because it can change from line to line, as
        // at 900 dpi on the 300 class. The group has `d` + 1 lines, so 0 still gives one line and
        // 1 gives two.
        const std::uint16_t d = reference::nextBlendCount(blend, model.maxResolution);
        group.assign(static_cast<std::size_t>(d + 1) * scannedLineBytes, 0);
        reference::blendGroup(group.data(), previous.data(), line, scannedLineBytes, d, bytesPerSample);
        // Blending works at the scanned width and `emit` widens afterwards, so each line of the
        // group is widened and, for bi-level output, moves the pattern on by one row.
        for (std::uint16_t k = 0; k <= d; ++k)
            emit(group.data() + static_cast<std::size_t>(k) * scannedLineBytes);
        // Has to follow blendGroup, which still needs the older line.
        std::memcpy(previous.data(), line, scannedLineBytes);
    }
    return output;
}

// Gives each test a reset module, a known poison and a count of live allocations to return to. A
// test calls powerOn first, then either scanAndCheck for a whole scan or the exports directly for
// the failure paths. The clock, the emulator and the poison are shared by the helpers.
class WholeScan : public ::testing::Test {
protected:
    void SetUp() override {
        resetModuleForTests();
        // Counted after the reset, so allocations the module held from an earlier test do not
        // enter the baseline.
        liveAtStart_ = platform::liveAllocations();
        setPoison(0xA5);
    }
    void TearDown() override {
        // The reset comes before the count below, so what is still counted then is something the
        // module's reset did not release.
        resetModuleForTests();
        platform::poisonAllocations(0xA5);  // every test program's own poison
        EXPECT_EQ(platform::liveAllocations(), liveAtStart_);
    }

    // Sets the fill byte for the library's allocations and for the host buffers together.
    // deliverPass compares its guard bytes with `poison_`, so the two must not drift apart.
    void setPoison(std::uint8_t byte) {
        poison_ = byte;
        platform::poisonAllocations(byte);
    }

    // Replaces the emulator with a new one for `model` and initializes the library against it;
    // status 1 is success. `extra` adds emulator settings such as a fault. A failed assertion here
    // leaves only this helper, and the calling test goes on.
    void powerOn(const Model& model, std::string extra = "") {
        emulator = std::make_unique<EmulatorBackend>(clock, std::string(model.settings) + "; " + extra);
        Bytes info(deviceinfo::size, 0);
        vInitializeScanner(info.data());
        ASSERT_EQ(getLEI32(info.data(), header::status), 1);
    }

    // Builds a start block from the library's defaults and overwrites just what the request names,
    // so fields it does not mention keep their default values. The returned block holds pointers
    // into the request's vectors, not copies of them.
    Bytes attributesFor(const Model& model, const Request& request) {
        Bytes block(attributes::size, 0);
        vDefaultAttribute(block.data());
        putLE16(block.data(), attributes::mode, request.mode);
        putLE16(block.data(), attributes::modeFlags, request.modeFlags);
        // A resolution of 0 in the request becomes the model's base, which gives a direct scan.
        putLE16(block.data(), attributes::resolution, request.resolution ? request.resolution : model.base);
        putLE16(block.data(), attributes::bitsPerSample, request.bitsPerSample);
        putLE16(block.data(), attributes::halftoneKind, request.halftoneKind);
        putLE16(block.data(), attributes::halftoneIndex, request.halftoneIndex);
        putLE16(block.data(), attributes::windowLeft, request.window[0]);
        putLE16(block.data(), attributes::windowTop, request.window[1]);
        putLE16(block.data(), attributes::windowWidth, request.window[2]);
        putLE16(block.data(), attributes::windowHeight, request.window[3]);
        if (request.customPattern != nullptr) {
            std::uint16_t side = 1;
            while (side * side < request.customPattern->size()) ++side;
            putLE16(block.data(), attributes::customPatternSize, side);
            putPointer(block.data(), attributes::customPattern, request.customPattern->data());
        }
        if (request.toneTable != nullptr) {
            // The bit is added to the default flags and not written over them, so the other
            // defaults stay in force.
            putLE16(block.data(), attributes::toneFlags, getLE16(block.data(), attributes::toneFlags) | 0x08);
            // One row of 256 entries, which is also what referenceOutput reads.
            putLE16(block.data(), attributes::toneTableSize, 1);
            putPointer(block.data(), attributes::toneTable, request.toneTable->data());
        }
        return block;
    }

    // Delivers every line of the current pass, `chunk` lines a call, into a poisoned buffer of
    // exactly that many lines between guard bytes.
    Bytes deliverPass(std::uint32_t lineBytes, std::uint32_t chunk) {
        constexpr std::size_t kGuard = 32;
        // Exactly the room for `chunk` lines, so the first byte past the last line already falls
        // into the rear guard.
        const std::size_t size = static_cast<std::size_t>(chunk) * lineBytes;
        Bytes data, buffer(size + 2 * kGuard), request(imagerequest::size, 0);
        // The limit keeps a library that never reports zero lines left from hanging the test; the
        // caller's size check then judges what was gathered.
        for (int calls = 0; calls < 200000; ++calls) {
            // Filled again before each call. Otherwise bytes left from the previous call could
            // pass for lines the library had not written.
            std::fill(buffer.begin(), buffer.end(), poison_);
            putPointer(request.data(), imagerequest::outputBuffer, buffer.data() + kGuard);
            putLEI32(request.data(), imagerequest::linesRequested, static_cast<std::int32_t>(chunk));
            vScannerGetImage(request.data());
            const std::int32_t status = getLEI32(request.data(), header::status);
            // Image calls answer 0 for success, unlike the start, which answers 1. The failure is
            // recorded with ADD_FAILURE because an ASSERT cannot be used in a function that
            // returns a value.
            if (status != 0) {
                ADD_FAILURE() << "status " << status;
                break;
            }
            const auto delivered =
                static_cast<std::uint32_t>(getLEI32(request.data(), imagerequest::linesDelivered));
            const auto untouched = [this](std::uint8_t b) { return b == poison_; };
            // Both guards are checked before the lines are kept, so a stray write is reported at
            // the call that made it.
            if (!std::all_of(buffer.begin(), buffer.begin() + kGuard, untouched) ||
                !std::all_of(buffer.end() - kGuard, buffer.end(), untouched)) {
                ADD_FAILURE() << "a byte written outside the host's buffer";
                break;
            }
            // Only the lines reported as delivered are kept, since the last call may bring fewer
            // than `chunk`: 150 lines by 37 come as four full calls and one of 2. A poison byte
            // inside them stays in the data and shows up in the comparison.
            data.insert(data.end(), buffer.begin() + kGuard, buffer.begin() + kGuard + delivered * lineBytes);
            if (getLEI32(request.data(), imagerequest::linesLeft) == 0) break;
        }
        return data;
    }

    // Makes one more image call, asking for 0 lines, and returns its status. The tests expect
    // -1003 from it when no scan is left, be it finished, refused, aborted or failed.
    std::int32_t nextCallStatus() {
        Bytes request(imagerequest::size, 0), buffer(16);
        putPointer(request.data(), imagerequest::outputBuffer, buffer.data());
        vScannerGetImage(request.data());
        return getLEI32(request.data(), header::status);
    }

    // Scans `passes` passes and checks each against the device's lines.
    void scanAndCheck(const Model& model, const Request& request, int passes, std::uint32_t chunk) {
        // The block is both input and output: the start writes the status, line width and line
        // count back into it.
        Bytes block = attributesFor(model, request);
        vScannerStartScan(block.data());
        ASSERT_EQ(getLEI32(block.data(), header::status), 1);
        const std::uint16_t lineWidth = getLE16(block.data(), attributes::lineWidth);
        const std::uint16_t lineCount = getLE16(block.data(), attributes::lineCount);
        // Depths above 8 bits take two bytes a sample, so a 12-bit line is twice `lineWidth` bytes
        // long.
        const int bytesPerSample = request.bitsPerSample > 8 ? 2 : 1;
        const bool bilevel = request.bitsPerSample < 4;
        std::uint16_t requested = request.resolution ? request.resolution : model.base;
        // The library maps the list's round values back to what the scanner steps in.
        if (requested == 100) requested = 99;
        // On the 300 class, which steps by 3 dpi, these values are whole numbers of steps: 99 is
        // 33, 201 is 67, 402 is 134 and 804 is 268.
        if (requested == 200) requested = 201;
        if (requested == 400) requested = 402;
        if (requested == 800) requested = 804;
        // With neither flag set, the delivered bytes must equal the device's. `interpolateY`
        // implies `interpolateX`, because `maxResolution` is above `base` in both models.
        const bool interpolateX = requested > model.base;
        const bool interpolateY = requested > model.maxResolution;

        // The output has the window's proportions at the requested resolution (the device
        // counts the clipped extent inclusively, so allow a pixel or two); a window running
        // past the bed is cut at its edge.
        const std::uint32_t pixels = bilevel ? lineWidth * 8u : lineWidth;
        // The window must begin on the bed: the difference is converted to unsigned, so a left
        // edge beyond it would turn into a huge width and cut nothing.
        const std::uint32_t width =
            std::min<std::uint32_t>(request.window[2], model.bedWidth - request.window[0]);
        const std::uint32_t height =
            std::min<std::uint32_t>(request.window[3], model.bedHeight - request.window[1]);
        // The scanner steps in hundredths of its base resolution (6 dpi on the 600-dpi class),
        // so a resolution between the steps comes out a little coarser.
        const double step = model.base / 100.0;
        // At 300 dpi on the 300 class a window of 1000 should give 300 pixels, with a tolerance of
        // 8 + 8 + 3 = 19. The eights leave room for bi-level widths, which are known only in whole
        // bytes. The line count below needs less: 150 lines, give or take 5.5.
        EXPECT_NEAR(pixels, width * requested / 1000, 8.0 * requested / model.base + 8 + width * step / 1000);
        EXPECT_NEAR(lineCount, height * requested / 1000,
                    2.0 * requested / model.base + 2 + height * step / 1000);

        // `lineWidth` counts bytes for bi-level output and samples otherwise.
        const std::uint32_t lineBytes =
            bilevel ? lineWidth : static_cast<std::uint32_t>(lineWidth) * bytesPerSample;
        for (int p = 0; p < passes; ++p) {
            SCOPED_TRACE("pass " + std::to_string(p));
            // Taken before any line is fetched: the pass about to be delivered must be the newest
            // on the device's list at this point.
            const std::size_t passIndex = emulator->device().passes().size() - 1;
            const Bytes delivered = deliverPass(lineBytes, chunk);
            const Bytes scanned = emulator->expectedPass(passIndex);
            // Checks the full length first, so the comparisons below cannot succeed on a short
            // image.
            ASSERT_EQ(delivered.size(), static_cast<std::size_t>(lineCount) * lineBytes);
            if (!interpolateX) {
                EXPECT_TRUE(delivered == scanned) << "direct lines differ from the device's";
            } else {
                const talvex::PassParameters& pass = emulator->device().passes()[passIndex];
                // For example, 300 scanned samples on the 300 class become 300 * 402 / 300 = 402
                // when widened to 402 dpi, and 300 * 2 * 900 / 600 = 900 when blended to 900 dpi.
                const auto scannedLineBytes = static_cast<std::uint16_t>(pass.lineBytes());
                // Output pixels per line: the scanned width doubled and scaled, or widened.
                const std::uint32_t samples =
                    interpolateY ? std::uint32_t{pass.width} * 2 * requested / model.maxResolution
                                 : std::uint32_t{pass.width} * requested / model.base;
                // Bi-level output reports bytes here, so its width cannot be compared with a
                // sample count.
                if (!bilevel) {
                    EXPECT_EQ(samples, lineWidth);
                }
                const Bytes expected =
                    referenceOutput(scanned, scannedLineBytes, model, requested, interpolateY,
                                    static_cast<std::uint16_t>(samples), bytesPerSample, request);
                // The reference turns all scanned lines into output and may end up with more lines
                // than the library announced. The delivered image has to match its beginning, and
                // this check keeps std::equal inside `expected`.
                ASSERT_GE(expected.size(), delivered.size());
                EXPECT_TRUE(std::equal(delivered.begin(), delivered.end(), expected.begin()))
                    << "interpolated lines differ from the reference";
            }
            // Between colour passes the allocations must already be back at the baseline. For the
            // last pass this is checked after the closing call below.
            if (p + 1 < passes) {
                EXPECT_EQ(platform::liveAllocations(), liveAtStart_) << "buffers outlived the pass";
            }
        }
        // One call past the last pass must find no scan, which also shows that no further pass was
        // left pending.
        EXPECT_EQ(nextCallStatus(), -1003);
        EXPECT_EQ(platform::liveAllocations(), liveAtStart_) << "a scan buffer outlived its scan";
    }

    // Declared before the emulator that is built on it, so it is destroyed after it.
    VirtualClock clock;
    std::unique_ptr<EmulatorBackend> emulator;

private:
    int liveAtStart_ = 0;
    std::uint8_t poison_ = 0xA5;
};

// One row of the delivery table: `name` labels failures and `chunk` is the number of lines asked
// for in each call.
struct ScanCase {
    const char* name;
    const Model* model;
    Request request;
    std::uint32_t chunk;
};

// Sixteen bytes, which both side searches in this file resolve to a 4 by 4 pattern.
Bytes customPattern4() { return {16, 144, 48, 176, 208, 80, 240, 112, 64, 192, 32, 160, 255, 128, 224, 96}; }

TEST_F(WholeScan, EveryDeliveryModeOnBothModelClasses) {
    static const Bytes custom = customPattern4();
    // An inverting table, 0 to 255 and 255 to 0, so a library that ignored the host's table would
    // give a visibly different image from the reference.
    static const Bytes tone = [] {
        Bytes t(256);
        for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(255 - i);
        return t;
    }();
    // Fields left out of a request keep the defaults of Request, so a row without a resolution
    // runs at the model's base. The chunks run from 3 to 500 lines, covering both images split
    // over many calls and images that fit in one.
    const ScanCase cases[] = {
        {"300: direct grey", &kModel300, {}, 37},
        {"600: direct grey at 150", &kModel600, {.resolution = 150}, 100},
        {"300: direct bi-level, scanner threshold", &kModel300, {.bitsPerSample = 1}, 50},
        {"600: direct halftone, built-in 7",
         &kModel600,
         {.bitsPerSample = 1, .halftoneKind = 2, .halftoneIndex = 7},
         64},
        {"300: direct halftone, custom 4x4",
         &kModel300,
         {.bitsPerSample = 1, .halftoneKind = 4, .customPattern = &custom},
         20},
        {"600: direct 12-bit", &kModel600, {.bitsPerSample = 12}, 33},
        {"300: widening 600", &kModel300, {.resolution = 600}, 13},
        {"300: widening 402 (fractional)", &kModel300, {.resolution = 400}, 29},
        {"600: widening 1200", &kModel600, {.resolution = 1200}, 77},
        {"600: widening 804", &kModel600, {.resolution = 800}, 5},
        {"300: widening 12-bit", &kModel300, {.resolution = 600, .bitsPerSample = 12}, 40},
        {"300: blending 1200", &kModel300, {.resolution = 1200}, 7},
        {"300: blending 900 (alternating groups)", &kModel300, {.resolution = 900}, 3},
        {"300: blending 2400", &kModel300, {.resolution = 2400}, 11},
        {"600: blending 2400", &kModel600, {.resolution = 2400}, 9},
        {"600: blending 4800 (above the blend buffer's sizing)",
         &kModel600,
         {.resolution = 4800, .window = {0, 0, 300, 200}},
         5},
        {"600: blending 12-bit",
         &kModel600,
         {.resolution = 2400, .bitsPerSample = 12, .window = {0, 0, 400, 300}},
         6},
        {"300: library threshold", &kModel300, {.resolution = 600, .bitsPerSample = 1}, 17},
        {"300: library threshold through the host's table",
         &kModel300,
         {.resolution = 600, .bitsPerSample = 1, .toneTable = &tone},
         17},
        {"600: library dithering, built-in 0",
         &kModel600,
         {.resolution = 1200, .bitsPerSample = 1, .halftoneKind = 2, .halftoneIndex = 0},
         23},
        {"300: library dithering, pattern 10 blended",
         &kModel300,
         {.resolution = 1200, .bitsPerSample = 1, .halftoneKind = 2, .halftoneIndex = 10},
         31},
        {"600: library dithering, custom 4x4",
         &kModel600,
         {.resolution = 2400, .bitsPerSample = 1, .halftoneKind = 4, .customPattern = &custom},
         19},
        {"300: alternate area", &kModel300, {.modeFlags = 5, .window = {0, 0, 8000, 10000}}, 500},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The module keeps state between calls, so each row resets it before a new emulator is
        // powered on.
        resetModuleForTests();
        powerOn(*c.model);
        scanAndCheck(*c.model, c.request, 1, c.chunk);
    }
}

// Random requests over the whole capability range: resolutions from the report's list, any
// window on the bed, every output kind, odd call splits; each image still exact.
TEST_F(WholeScan, RandomRequestsAreDeliveredExactly) {
    static const Bytes custom = customPattern4();
    // A fixed seed makes the rounds the same on each run, so a failing round can be found again by
    // its number.
    std::uint32_t seed = 12345;
    // A linear congruential generator returning 0 to `bound` - 1. The low 8 bits are dropped
    // because in such generators they repeat after short periods. Adding, removing or reordering a
    // call changes all the rounds after it.
    auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    const std::uint16_t resolutions300[] = {75,  99,  100, 150, 201,  300,  402,
                                            450, 600, 804, 900, 1200, 1800, 2400};
    const std::uint16_t resolutions600[] = {75, 150, 200, 300, 600, 804, 900, 1200, 1800, 2400, 3600, 4800};
    for (int round = 0; round < 150; ++round) {
        const bool big = round % 2 == 1;
        const Model& model = big ? kModel600 : kModel300;
        Request request;
        request.resolution = big ? resolutions600[next(std::size(resolutions600))]
                                 : resolutions300[next(std::size(resolutions300))];
        const std::uint32_t kind = next(5);  // grey, 12-bit, threshold, built-in pattern, custom
        request.bitsPerSample = kind == 0 ? 8 : kind == 1 ? 12 : 1;
        request.halftoneKind = kind == 3 ? 2 : kind == 4 ? 4 : 1;
        // Drawn in each round, though only the built-in kind uses it. It indexes the pattern
        // tables directly, so the bound must not exceed their length.
        request.halftoneIndex = static_cast<std::uint16_t>(next(12));
        request.customPattern = kind == 4 ? &custom : nullptr;
        // Small windows keep the fine resolutions quick: at most about 0.4 by 0.3 inch.
        const std::uint32_t scale = request.resolution > 1200 ? 1 : 3;
        // A left edge of 7999 with a width of 1200 ends at 9199, beyond the 8500 of the bed, so
        // some windows get cut on the right. Downwards 11999 + 900 = 12899 still fits both beds.
        request.window[0] = static_cast<std::uint16_t>(next(8000));
        request.window[1] = static_cast<std::uint16_t>(next(12000));
        // At least 1, so no window is empty.
        request.window[2] = static_cast<std::uint16_t>(1 + next(400 * scale));
        request.window[3] = static_cast<std::uint16_t>(1 + next(300 * scale));
        const std::uint32_t chunk = 1 + next(97);
        SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(request.resolution) +
                     " dpi, kind " + std::to_string(kind) + ", window " + std::to_string(request.window[0]) +
                     "," + std::to_string(request.window[1]) + " " + std::to_string(request.window[2]) + "x" +
                     std::to_string(request.window[3]));
        resetModuleForTests();
        powerOn(model);
        scanAndCheck(model, request, 1, chunk);
    }
}

// Every bitsPerSample from 0 to 16, direct and interpolated, under two poisons: a delivered byte
// that neither the scanner nor the library wrote would differ between them. Two-byte widths
// the scanner cannot be asked for are refused before any command (docs/decisions.md).
TEST_F(WholeScan, EverySampleWidthIsDeliveredWholeOrRefusedBeforeAnyCommand) {
    // Without the extended settings the scanner cannot be asked for 10 or 12 bits, so the same
    // depths are expected to be refused in the second run.
    for (const bool announced : {true, false}) {
        for (std::uint16_t bits = 0; bits <= 16; ++bits) {
            // 300 is the base of this model and gives a direct scan; 600 has the library widen the
            // lines.
            for (const std::uint16_t resolution : {300, 600}) {
                for (const std::uint8_t poison : {0xA5, 0x5A}) {
                    SCOPED_TRACE(std::to_string(bits) + " bits at " + std::to_string(resolution) +
                                 (announced ? "" : ", no extended settings") + ", poison " +
                                 std::to_string(poison));
                    // Set before the module is reset and powered on, so buffers allocated from
                    // here on carry this round's byte.
                    setPoison(poison);
                    resetModuleForTests();
                    powerOn(kModel300, announced ? "" : "inquiry71=0");
                    const Request request{.resolution = resolution, .bitsPerSample = bits};
                    // Up to 8 bits are offered either way, 10 and 12 only with extended settings.
                    // So 9, 11 and 13 to 16 are refused in both runs, and 12 only in the second.
                    const bool offered = bits <= 8 || (announced && (bits == 10 || bits == 12));
                    if (offered) {
                        scanAndCheck(kModel300, request, 1, 23);
                        continue;
                    }
                    Bytes block = attributesFor(kModel300, request);
                    // Taken after power-on, whose own commands are in the trace already; an
                    // unchanged trace then means the start sent nothing.
                    const std::string traceBefore = emulator->trace();
                    vScannerStartScan(block.data());
                    EXPECT_EQ(getLEI32(block.data(), header::status), -1012);
                    EXPECT_EQ(emulator->trace(), traceBefore) << "nothing was sent";
                    EXPECT_EQ(nextCallStatus(), -1003);
                }
            }
        }
    }
}

// A per-channel value that its byte would turn into another one is refused before any
// command; a value on its list's grid goes out as it is, even one the scanner does not list,
// and an entry the scan does not use is not looked at (docs/decisions.md).
TEST_F(WholeScan, ChannelValuesThatWouldReachTheScannerAsOthersAreRefusedBeforeAnyCommand) {
    struct Case {
        const char* what;
        // Offset in the block of an array of 32-bit values, one for each channel.
        std::size_t field;
        std::int32_t value;
        std::uint16_t mode;
        // Counted from 0, so entry 2 is channel 3 and lies 8 bytes after `field`.
        std::size_t entry;
        const char* extra;
        // True when the start must answer -1013 without sending a command.
        bool refused;
    };
    // The labels follow from the encoding. B goes out as a signed byte, so 500 would become 500 -
    // 512 = -12. A's position is value / 7 + 7: 56 gives 15, -56 gives -1 and 1750 gives 257. C's
    // is (value + 21) / 3: 744 gives 255, the last that fits a byte, while -22 falls between two
    // steps.
    const Case cases[] = {
        {"B 500, sent as -12", attributes::channelParamB, 500, 1, 0, "", true},
        {"B 128", attributes::channelParamB, 128, 1, 0, "", true},
        {"B -129", attributes::channelParamB, -129, 1, 0, "", true},
        {"B -128, beyond the list but a byte", attributes::channelParamB, -128, 1, 0, "", false},
        {"B 500 with no extended settings to carry it", attributes::channelParamB, 500, 1, 0, "inquiry71=0",
         false},
        {"A 3, between -0 and 7", attributes::channelParamA, 3, 1, 0, "", true},
        {"A 1750, position 257", attributes::channelParamA, 1750, 1, 0, "", true},
        {"A -56, position -1", attributes::channelParamA, -56, 1, 0, "", true},
        {"A 56, position 15 on the grid", attributes::channelParamA, 56, 1, 0, "", false},
        {"C -22, between -24 and -21", attributes::channelParamC, -22, 1, 0, "", true},
        {"C 1000", attributes::channelParamC, 1000, 1, 0, "", true},
        {"C 744, position 255", attributes::channelParamC, 744, 1, 0, "", false},
        {"C of channel 3 in a colour scan", attributes::channelParamC, 1, 14, 2, "", true},
        {"B of channel 2 in a colour scan", attributes::channelParamB, 200, 14, 1, "", true},
        {"C of channel 3, unused by a grey scan", attributes::channelParamC, 1, 1, 2, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetModuleForTests();
        powerOn(kModel300, c.extra);
        Bytes block = attributesFor(kModel300, {.mode = c.mode});
        putLEI32(block.data(), c.field + 4 * c.entry, c.value);
        const std::string traceBefore = emulator->trace();
        vScannerStartScan(block.data());
        if (c.refused) {
            EXPECT_EQ(getLEI32(block.data(), header::status), -1013);
            EXPECT_EQ(emulator->trace(), traceBefore) << "nothing was sent";
            EXPECT_EQ(nextCallStatus(), -1003);
        } else {
            // An accepted value need not make the scan succeed. It is enough that a command went
            // out and that the start did not fail with this refusal.
            EXPECT_NE(emulator->trace(), traceBefore) << "the start went to the scanner";
            EXPECT_NE(getLEI32(block.data(), header::status), -1013);
        }
        // Ends a scan that an accepted value may have started, before the next row resets the
        // module.
        Bytes abort(6, 0);
        vScannerAbortScan(abort.data());
    }
}

TEST_F(WholeScan, ThreePassColourComesBackAsThreeChannelImages) {
    for (const Model* model : {&kModel300, &kModel600}) {
        // The base resolution gives direct passes; twice the maximum, 1200 or 2400, makes the
        // library both widen and blend in each pass.
        for (std::uint16_t resolution : {model->base, static_cast<std::uint16_t>(model->maxResolution * 2)}) {
            SCOPED_TRACE(std::to_string(model->base) + " class at " + std::to_string(resolution));
            resetModuleForTests();
            powerOn(*model);
            scanAndCheck(*model, {.mode = 14, .resolution = resolution}, 3, 41);
            const auto& passes = emulator->device().passes();
            // Exactly three passes, so none was repeated or added, and in the order red, green,
            // blue that the host relies on to tell the images apart.
            ASSERT_EQ(passes.size(), 3u);
            EXPECT_EQ(passes[0].channel, talvex::Channel::red);
            EXPECT_EQ(passes[1].channel, talvex::Channel::green);
            EXPECT_EQ(passes[2].channel, talvex::Channel::blue);
        }
    }
}

TEST_F(WholeScan, AbortMidScanThenANewScan) {
    powerOn(kModel300);
    Bytes block = attributesFor(kModel300, {.mode = 14, .resolution = 1200});
    vScannerStartScan(block.data());
    ASSERT_EQ(getLEI32(block.data(), header::status), 1);
    // Room for the ten lines asked for below; at 8 bits `lineWidth` is also the line's length in
    // bytes. The image has far more lines, so the abort comes in the middle of the first pass.
    Bytes request(imagerequest::size, 0), buffer(10u * getLE16(block.data(), attributes::lineWidth));
    putPointer(request.data(), imagerequest::outputBuffer, buffer.data());
    putLEI32(request.data(), imagerequest::linesRequested, 10);
    vScannerGetImage(request.data());
    ASSERT_EQ(getLEI32(request.data(), header::status), 0);

    Bytes header(6, 0);
    vScannerAbortScan(header.data());
    // The status is the 32-bit value at offset 2, which is why a block of 6 bytes is enough for an
    // abort.
    EXPECT_EQ(getLEI32(header.data(), 2), 1);
    EXPECT_EQ(nextCallStatus(), -1003) << "the pending colour passes are given up";
    // Checked after the extra call above, so it also shows that this call did not start the second
    // pass.
    EXPECT_EQ(emulator->device().passes().size(), 1u);

    // Runs on the same module and emulator without a reset. Its allocation check would also catch
    // a buffer left behind by the aborted scan.
    scanAndCheck(kModel300, {.resolution = 600}, 1, 25);
}

TEST_F(WholeScan, AFailedLaterPassEndsTheColourScan) {
    powerOn(kModel300, "fault=SCAN@2:check=82,01,00");
    Bytes block = attributesFor(kModel300, {.mode = 14});
    vScannerStartScan(block.data());
    ASSERT_EQ(getLEI32(block.data(), header::status), 1);
    const std::uint32_t lineBytes = getLE16(block.data(), attributes::lineWidth);
    // The returned lines are not needed, but deliverPass records a failure for any bad status, so
    // the first pass has to come through whole before the fault shows.
    deliverPass(lineBytes, 1000);
    Bytes request(imagerequest::size, 0), buffer(lineBytes);
    putPointer(request.data(), imagerequest::outputBuffer, buffer.data());
    putLEI32(request.data(), imagerequest::linesRequested, 1);
    // The first call after a complete pass must report the failed start of the next one; the call
    // after that finds no scan, so the third pass is not tried.
    vScannerGetImage(request.data());
    EXPECT_EQ(getLEI32(request.data(), header::status), SENSE_82_B1_01);
    EXPECT_EQ(nextCallStatus(), -1003);
}

TEST_F(WholeScan, AScanAfterAFailedColourStartIsOneImage) {
    // The colour start fails after its mode step, leaving its later passes pending; the host
    // then scans channel 2 alone.
    powerOn(kModel300, "fault=SET_WINDOW@1:check=82,01,00");
    Bytes colour = attributesFor(kModel300, {.mode = 14});
    vScannerStartScan(colour.data());
    // Any status but success will do; what matters is the state the failed start leaves behind.
    ASSERT_NE(getLEI32(colour.data(), header::status), 1);
    // No reset in between, on purpose: pending passes left from the colour start must not leak
    // into this scan.
    Bytes green = attributesFor(kModel300, {.mode = 4});
    vScannerStartScan(green.data());
    ASSERT_EQ(getLEI32(green.data(), header::status), 1);
    const Bytes delivered = deliverPass(getLE16(green.data(), attributes::lineWidth), 1000);
    EXPECT_EQ(delivered, emulator->expectedPass(emulator->device().passes().size() - 1));
    EXPECT_EQ(nextCallStatus(), -1003) << "no pass of the failed colour scan follows";
}

}  // namespace
}  // namespace quillon::test
