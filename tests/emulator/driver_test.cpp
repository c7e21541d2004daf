// The driver against the emulated scanner: identification through the warm-up, faults reaching
// the host's status, and scans whose lines are exactly what the device sends.
#include <gtest/gtest.h>

#include "common/block_layout.h"
#include "common/byte_fields.h"
#include "emulator_backend.h"
#include "interface/exports.h"
#include "interface/module_load.h"
#include "platform/calling_convention.h"
#include "virtual_clock.h"

namespace quillon::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The driver keeps its state in the module, not in an object, so each test resets it on both
// sides. TearDown runs while the emulator and the clock still exist, since members are destroyed
// after it.
class DriverOnEmulator : public ::testing::Test {
protected:
    void SetUp() override { resetModuleForTests(); }
    void TearDown() override { resetModuleForTests(); }

    // The new backend is constructed before the assignment destroys the old one, so for a moment
    // both exist. The clock is shared and keeps its time from one emulator to the next.
    void use(std::string_view settings) { emulator = std::make_unique<EmulatorBackend>(clock, settings); }

    // Returns the status of the call. The model id is copied out whatever the status is, so it has
    // meaning only after success.
    std::int32_t initialize(std::uint16_t* modelId = nullptr) {
        Bytes block(deviceinfo::size, 0);
        vInitializeScanner(block.data());
        if (modelId != nullptr) *modelId = getLE16(block.data(), deviceinfo::modelId);
        return getLEI32(block.data(), header::status);
    }

    // Every pass of a scan started with `attributes`, read `chunk` lines per call.
    std::vector<Bytes> scan(Bytes& attributes, int passes, std::uint32_t chunk = 700) {
        // Starting reports success as 1, while a get reports it as 0. The start also fills in the
        // line width and the sample depth, so the size of a line can be worked out only after it.
        vScannerStartScan(attributes.data());
        EXPECT_EQ(getLEI32(attributes.data(), header::status), 1);
        const std::uint32_t lineBytes = getLE16(attributes.data(), attributes::lineWidth) *
                                        (getLE16(attributes.data(), attributes::bitsPerSample) > 8 ? 2 : 1);
        std::vector<Bytes> data(passes);
        Bytes request(imagerequest::size, 0), buffer(static_cast<std::size_t>(chunk) * lineBytes);
        for (int p = 0; p < passes; ++p) {
            // The bound turns a driver that never reports the end of a pass into a failed
            // comparison instead of a hang. A pass ends when linesLeft reaches 0, and the next get
            // goes on with the next pass without another start.
            for (int calls = 0; calls < 100000; ++calls) {
                putPointer(request.data(), imagerequest::outputBuffer, buffer.data());
                putLEI32(request.data(), imagerequest::linesRequested, static_cast<std::int32_t>(chunk));
                vScannerGetImage(request.data());
                EXPECT_EQ(getLEI32(request.data(), header::status), 0);
                if (getLEI32(request.data(), header::status) != 0) return data;
                const auto delivered =
                    static_cast<std::uint32_t>(getLEI32(request.data(), imagerequest::linesDelivered));
                // A call may deliver fewer lines than the buffer holds, as the last one of a pass
                // does: 4050 lines at 700 a call leave 550 for the seventh... so only the
                // delivered lines are appended.
                data[p].insert(data[p].end(), buffer.begin(), buffer.begin() + delivered * lineBytes);
                if (getLEI32(request.data(), imagerequest::linesLeft) == 0) break;
            }
        }
        return data;
    }

    // Needs an identified scanner: before that, vDefaultAttribute refuses and the block holds no
    // usable settings.
    Bytes defaults() {
        Bytes block(attributes::size, 0);
        vDefaultAttribute(block.data());
        return block;
    }

    // Declared before the emulator, which is built on it, so that it is destroyed after the
    // emulator.
    VirtualClock clock;
    std::unique_ptr<EmulatorBackend> emulator;
};

TEST_F(DriverOnEmulator, InitialisesThroughTheWarmUpOnVirtualTime) {
    use("warmup-ms=5000");
    const std::uint32_t before = clock.now();
    std::uint16_t modelId = 0;
    EXPECT_EQ(initialize(&modelId), 1);
    EXPECT_EQ(modelId, 21);
    EXPECT_GE(clock.now() - before, 5000u) << "the driver's busy waits passed on the device's clock";
    EXPECT_NE(emulator->trace().find("warming up  -> busy"), std::string::npos);
    // The waiting repeats commands on one attachment; it does not attach again for each try.
    EXPECT_EQ(emulator->attaches.size(), 1u);

    use("model=600; warmup-ms=0");
    EXPECT_EQ(initialize(&modelId), 1);
    EXPECT_EQ(modelId, 9);
    use("model=0x41; warmup-ms=0");
    EXPECT_EQ(initialize(), -1006);
}

TEST_F(DriverOnEmulator, FaultsReachTheHostsStatus) {
    // A fault marked @1 hits the first such command alone. Three busy answers are therefore waited
    // out and end in success, while a check condition or a transport failure ends the call at
    // once.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"fault=TEST_UNIT_READY@1:transport", -1004}, {"fault=TEST_UNIT_READY@1:check=82,01,00", -200},
        {"fault=TEST_UNIT_READY@1:result=7", 7},      {"fault=INQUIRY@1:check=81,02,00", -101},
        {"fault=TEST_UNIT_READY@1:busy*3", 1},        {"warmup-ms=4000; warmup-answer=not-ready", -100},
    };
    for (auto [settings, status] : cases) {
        // Where a case names warmup-ms again, the later value holds: the last one would otherwise
        // find a scanner that is ready and return 1.
        use(std::string("warmup-ms=0; ") + settings);
        EXPECT_EQ(initialize(), status) << settings;
    }
}

// What the host guide tells hosts: a get after a failed colour start reports what starting
// pass 2 gives.
TEST_F(DriverOnEmulator, AGetAfterAFailedColourStartReportsPassTwosStart) {
    struct Case {
        const char* settings;
        std::int32_t channelParamA, start, get;
    };
    const Case cases[] = {
        {"fault=SCAN:check=82,00,01", 0, -207, -207},         // the scanner refuses pass 2 too
        {"fault=MODE_SELECT:check=82,10,00", 0, -203, -203},  //
        {"fault=SCAN@1:check=82,00,01", 0, -207, -1011},      // pass 2 starts, with no geometry to match
        {"", 3, -1013, -1003},                                // refused before the mode was read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        // A failed start leaves pass state behind, which is just what the get below reads, so no
        // case may inherit it from the one before.
        resetModuleForTests();
        use(std::string("warmup-ms=0; ") + c.settings);
        ASSERT_EQ(initialize(), 1);
        Bytes block = defaults();
        // Mode 14 is the three-pass colour scan, so a second pass exists for the get to start.
        putLE16(block.data(), attributes::mode, 14);
        putLEI32(block.data(), attributes::channelParamA, c.channelParamA);
        vScannerStartScan(block.data());
        EXPECT_EQ(getLEI32(block.data(), header::status), c.start);
        Bytes request(imagerequest::size, 0), line(4096);
        putPointer(request.data(), imagerequest::outputBuffer, line.data());
        putLEI32(request.data(), imagerequest::linesRequested, 1);
        vScannerGetImage(request.data());
        EXPECT_EQ(getLEI32(request.data(), header::status), c.get);
    }
}

TEST_F(DriverOnEmulator, AnotherModelAfterIdentificationIsReported) {
    // The first INQUIRY belongs to initialize; the second is sent by vScannerCapability, which
    // compares the answer with the model identified earlier.
    use("warmup-ms=0; fault=INQUIRY@2:model=0x57");
    ASSERT_EQ(initialize(), 1);
    Bytes block(capability::size, 0);
    vScannerCapability(block.data());
    EXPECT_EQ(getLEI32(block.data(), header::status), -1005);
}

TEST_F(DriverOnEmulator, TheDefaultScanIsTheDevicesPage) {
    use("warmup-ms=0");
    ASSERT_EQ(initialize(), 1);
    Bytes attributes = defaults();
    const std::vector<Bytes> passes = scan(attributes, 1);
    EXPECT_EQ(getLE16(attributes.data(), attributes::lineWidth), 2550);
    EXPECT_EQ(getLE16(attributes.data(), attributes::lineCount), 4050);
    // Counted before the scan is made again below, so it shows that the default scan takes a
    // single pass.
    ASSERT_EQ(emulator->device().passes().size(), 1u);
    EXPECT_EQ(passes[0], emulator->expectedPass(0));
    // Made again, the scan's lines come from what the device kept of the first one.
    EXPECT_EQ(scan(attributes, 1, 333)[0], passes[0]);
}

TEST_F(DriverOnEmulator, AThreePassColourScanDeliversTheThreeChannels) {
    use("model=600; warmup-ms=0");
    ASSERT_EQ(initialize(), 1);
    Bytes attributes = defaults();
    putLE16(attributes.data(), attributes::mode, 14);
    putLE16(attributes.data(), attributes::resolution, 150);
    const std::vector<Bytes> passes = scan(attributes, 3, 500);
    // A reference into the current emulator: calling use() again would leave it dangling.
    const auto& started = emulator->device().passes();
    ASSERT_EQ(started.size(), 3u);
    const talvex::Channel channels[3] = {talvex::Channel::red, talvex::Channel::green, talvex::Channel::blue};
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(started[p].channel, channels[p]);
        // At 150 dpi this is a page of 8.5 by 13 inches: 8.5 * 150 = 1275 and 13 * 150 = 1950.
        EXPECT_EQ(started[p].width, 1275);
        EXPECT_EQ(started[p].lines, 1950);
        EXPECT_EQ(passes[p], emulator->expectedPass(p)) << "pass " << p;
    }
    // Guards the comparison itself: if the page gave the same bytes for each channel, a mix-up of
    // passes would go unnoticed.
    EXPECT_NE(passes[0], passes[1]);
}

TEST_F(DriverOnEmulator, AnInterpolatedScanHasThePagesProportions) {
    use("warmup-ms=0");
    ASSERT_EQ(initialize(), 1);
    Bytes attributes = defaults();
    putLE16(attributes.data(), attributes::resolution, 1200);
    // 999 thousandths are 299 base pixels, which the device counts as the last column: 300.
    putLE16(attributes.data(), attributes::windowWidth, 999);
    putLE16(attributes.data(), attributes::windowHeight, 999);
    const std::vector<Bytes> passes = scan(attributes, 1, 2000);
    const talvex::PassParameters& pass = emulator->device().passes().back();
    // The device scans at 300 by 600 and the driver makes up the rest, four times across and twice
    // down: 300 * 4 = 1200 samples and 600 * 2 = 1200 lines.
    EXPECT_EQ(pass.resolutionX, 300);
    EXPECT_EQ(pass.resolutionY, 600);
    EXPECT_EQ(pass.width, 300);
    EXPECT_EQ(pass.lines, 600);
    EXPECT_EQ(getLE16(attributes.data(), attributes::lineWidth), 1200);
    EXPECT_EQ(getLE16(attributes.data(), attributes::lineCount), 1200);
    EXPECT_EQ(passes[0].size(), 1200u * 1200u);
}

}  // namespace
}  // namespace quillon::test
