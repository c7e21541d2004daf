// Command decoding: raw command bytes in, exact result and sense bytes out.
#include <gtest/gtest.h>

#include "command/sense.h"
#include "device_fixture.h"

namespace talvex::test {
namespace {

// Each test begins on a freshly powered device with nothing set up, so a test that needs a mode
// page, a window or other settings supplies them itself. A second powerOn with a settings string
// replaces the state left by SetUp.
class Commands : public DeviceTest {
protected:
    void SetUp() override { powerOn(); }
};

TEST_F(Commands, InquiryCarriesTheIdentity) {
    // Byte 4 of the command is the allocation length, and 0x60 is 96, the same as the data-in
    // buffer given as the last argument.
    Reply r = run({0x12, 0, 0, 0, 0x60, 0}, {}, 96);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.in[0], 6);
    EXPECT_EQ(std::string(r.in.begin() + 32, r.in.begin() + 36), "1.00");
    EXPECT_EQ(r.in[62], 0x50);
    EXPECT_EQ(r.in[63], 0x02);  // scan options announced
    EXPECT_EQ(r.in[71], 1);     // extended settings announced

    powerOn("model=600; warmup-ms=0");
    // Choosing the model alone changes both the model byte 62 and the four revision characters at
    // bytes 32 to 35.
    r = run({0x12, 0, 0, 0, 0x60, 0}, {}, 96);
    EXPECT_EQ(r.in[62], 0x57);
    EXPECT_EQ(std::string(r.in.begin() + 32, r.in.begin() + 36), "1.05");

    // The number in an inquiryNN setting is the decimal index of the response byte, so
    // inquiry57=0x8f must come back in byte 57. A model given as a number goes into byte 62
    // unchanged.
    powerOn(
        "model=0x41; revision=2.1A; device-type=3; inquiry57=0x8f; inquiry58=0x8c; inquiry63=0x45; "
        "inquiry65=1; inquiry66=3; inquiry67=1; inquiry71=2");
    r = run({0x12, 0, 0, 0, 0x60, 0}, {}, 96);
    EXPECT_EQ(r.in[0], 3);
    EXPECT_EQ(std::string(r.in.begin() + 32, r.in.begin() + 36), "2.1A");
    const std::pair<int, int> bytes[] = {{57, 0x8F}, {58, 0x8C}, {62, 0x41}, {63, 0x45},
                                         {65, 1},    {66, 3},    {67, 1},    {71, 2}};
    for (auto [index, value] : bytes) EXPECT_EQ(r.in[index], value) << "byte " << index;
}

TEST_F(Commands, ShortResponsesKeepToTheAllocationAndTheBuffer) {
    // The allocation of 36 is smaller than the 96-byte buffer, so index 35 is the last byte sent:
    // the final '0' of "1.00". From index 36 on, the buffer must still hold its 0xEE fill.
    Reply r = run({0x12, 0, 0, 0, 36, 0}, {}, 96);
    EXPECT_EQ(r.in[35], '0');
    EXPECT_EQ(r.in[36], 0xEE) << "nothing beyond the allocation length";
    // The opposite case: the command allows 96 bytes but the buffer takes 10. The buffer is then
    // the limit, and the command still ends with result 0, not as an underrun.
    r = run({0x12, 0, 0, 0, 0x60, 0}, {}, 10);
    EXPECT_EQ(r.result, 0u);
}

// One row of the table below: a command with its data-out bytes, and the three sense bytes it must
// leave behind. The text identifies the row when a check fails.
struct Refusal {
    const char* what;
    Bytes command;
    Bytes out;
    Bytes sense;
};

TEST_F(Commands, MalformedOrOutOfOrderCommandsAnswerWithTheirSense) {
    // A page the device accepts, from which each case spoils one byte, so that the sense can only
    // come from that byte. Bytes 8 and 9 hold the height limit, low byte first: D2 0F is 4050, and
    // 0x10 in byte 9 makes it 4306, beyond the bed. Byte 6 set to 255 equals the highlight level
    // in byte 7.
    const Bytes page = modePage();
    auto pageWith = [&](int index, std::uint8_t value) {
        Bytes p = page;
        p[index] = value;
        return p;
    };
    // The rows share one device without a new power-on, so the ones that expect 82 20 00 also show
    // that no refused mode page, window or start changed its state. Tone table lengths stand in
    // bytes 7 and 8, high byte first: 1, 0 is 256 and 1, 0x2C is 300. Start byte 0x48 has bit 0
    // clear, and 0x81 asks for interpolation (0x80) without grey (0x40).
    const Refusal cases[] = {
        {"unknown opcode", {0x19, 0, 0, 0, 0, 0}, {}, {0x82, 0x01, 0}},
        {"spare 10-byte opcode", {0xDE, 0, 0, 0, 0, 0, 0, 0x80, 0, 0}, {}, {0x82, 0x01, 0}},
        {"reserved byte set", {0x00, 0, 0, 1, 0, 0}, {}, {0x82, 0x02, 0}},
        {"ten bytes for a six-byte command", {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}, {0x82, 0x02, 0}},
        {"mode page length 12", {0x15, 0, 0, 0, 12, 0}, page, {0x82, 0x04, 0}},
        {"mode page data short",
         {0x15, 0, 0, 0, 11, 0},
         Bytes(page.begin(), page.end() - 1),
         {0x82, 0x04, 0}},
        {"mode page code", {0x15, 0, 0, 0, 11, 0}, pageWith(0, 0x8A), {0x82, 0x10, 0}},
        {"resolution 0%", {0x15, 0, 0, 0, 11, 0}, pageWith(1, 0), {0x82, 0x10, 0}},
        {"resolution 101%", {0x15, 0, 0, 0, 11, 0}, pageWith(1, 101), {0x82, 0x10, 0}},
        {"byte 2 outside its list", {0x15, 0, 0, 0, 11, 0}, pageWith(2, 0xFF), {0x82, 0x10, 0}},
        {"shadow not below highlight", {0x15, 0, 0, 0, 11, 0}, pageWith(6, 255), {0x82, 0x10, 0}},
        {"height limit beyond the bed", {0x15, 0, 0, 0, 11, 0}, pageWith(9, 0x10), {0x82, 0x10, 0}},
        {"window list of 10 bytes", {0x04, 0, 0, 0, 10, 0}, Bytes(10, 0), {0x82, 0x04, 0}},
        {"window mode byte", {0x04, 0, 0, 0, 9, 0}, windowList(0, 0, 10, 10, 0x0A), {0x82, 0x10, 0}},
        {"window starting off the bed", {0x04, 0, 0, 0, 9, 0}, windowList(2550, 0, 9, 9), {0x82, 0x00, 0x01}},
        {"scan before any set-up", {0x1B, 0, 0, 0, 0x41, 0}, {}, {0x82, 0x20, 0}},
        {"start byte without bit 0", {0x1B, 0, 0, 0, 0x48, 0}, {}, {0x82, 0x02, 0}},
        {"interpolation without grey", {0x1B, 0, 0, 0, 0x81, 0}, {}, {0x82, 0x02, 0}},
        {"data status before a scan", {0x0F, 0, 0, 0, 6, 0}, {}, {0x82, 0x20, 0}},
        {"read before a scan", {0x08, 0, 0, 0, 1, 0}, {}, {0x82, 0x20, 0}},
        {"tone table type byte", {0x55, 0, 0x28, 0, 0, 0, 0, 1, 0, 0}, Bytes(256), {0x82, 0x02, 0}},
        {"tone table select bits", {0x55, 0, 0x27, 0, 0, 0, 0, 1, 0, 0x02}, Bytes(256), {0x82, 0x02, 0}},
        {"tone table of 300 entries", {0x55, 0, 0x27, 0, 0, 0, 0, 1, 0x2C, 0}, Bytes(300), {0x82, 0x02, 0}},
        {"tone table data short", {0x55, 0, 0x27, 0, 0, 0, 0, 1, 0, 0}, Bytes(255), {0x82, 0x04, 0}},
        {"extended settings sample code 3",
         {0x16, 0, 0, 0, 10, 0},
         {0, 0, 3, 0, 0, 0, 0, 0, 0, 0},
         {0x82, 0x10, 0}},
        {"extended settings byte 1 of 101",
         {0x16, 0, 0, 0, 10, 0},
         {0, 101, 0, 0, 0, 0, 0, 0, 0, 0},
         {0x82, 0x10, 0}},
        {"scan options below 0xF0", {0x10, 0, 0, 0, 0x70, 0}, {}, {0x82, 0x02, 0}},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        // Result 1 only says that sense is waiting. It has to be fetched before any other command
        // is sent, because the next command replaces it.
        EXPECT_EQ(run(c.command, c.out).result, 1u);
        EXPECT_EQ(sense(), c.sense);
    }
}

TEST_F(Commands, UnannouncedCommandsAreUnknown) {
    // Bytes 71 and 63 of the inquiry response announce the two optional commands. 0x45 has bit
    // 0x02 clear, so scan options are switched off while other bits of the byte stay set.
    powerOn("inquiry71=0; inquiry63=0x45; warmup-ms=0");
    EXPECT_EQ(extended(0), 1u);
    EXPECT_EQ(sense(), (Bytes{0x82, 0x01, 0}));
    // Option byte 0xF0 avoids the refusal for values below 0xF0, so the sense can only concern the
    // opcode.
    EXPECT_EQ(run({0x10, 0, 0, 0, 0xF0, 0}).result, 1u);
    EXPECT_EQ(sense(), (Bytes{0x82, 0x01, 0}));
}

TEST_F(Commands, RequestSenseHandsTheSenseOverOnce) {
    EXPECT_EQ(start(0x41), 1u);
    EXPECT_EQ(sense(), (Bytes{0x82, 0x20, 0}));
    EXPECT_EQ(sense(), (Bytes{0, 0, 0})) << "cleared once read";
    EXPECT_EQ(start(0x41), 1u);
    // A successful TEST UNIT READY is enough to drop the pending sense, so the REQUEST SENSE after
    // it finds zeros.
    EXPECT_EQ(run({0x00, 0, 0, 0, 0, 0}).result, 0u);
    EXPECT_EQ(sense(), (Bytes{0, 0, 0})) << "the next command replaces it";
}

TEST_F(Commands, StopIsAlwaysAccepted) {
    // With neither mode page nor window set, a start would be refused as out of sequence, yet a
    // stop is accepted.
    EXPECT_EQ(start(0x40), 0u);
    startScan(0x41);
    EXPECT_EQ(device->phase(), ScanPhase::scanning);
    EXPECT_EQ(start(0x40), 0u);
    EXPECT_EQ(device->phase(), ScanPhase::idle);
    // A stop discards the pass: READ is now answered with 82 20 00, as before any scan, and not
    // with the 82 40 00 of a pass read to its end.
    EXPECT_EQ(read(1, 2550).result, 1u);
    EXPECT_EQ(sense(), (Bytes{0x82, 0x20, 0}));
}

TEST_F(Commands, ReadDeliversExactlyTheLinesOfThePass) {
    // Window sizes are sent as one less than the extent: 2549 means 2550 pixels and 99 means 100
    // lines, which at 10% give 255 by 10.
    startScan(0x41, modePage(10), 2549, 99);  // 30 dpi: 255 pixels by 10 lines
    EXPECT_EQ(dataStatus(), (std::array<unsigned, 3>{0, 255, 10}));
    // A READ of zero lines succeeds and uses up none, so all ten are still there for the reads
    // below.
    Reply r = read(0, 0);
    EXPECT_EQ(r.result, 0u);
    r = read(4, 4 * 255);
    ASSERT_EQ(r.result, 0u);
    // Refused reads must not consume lines. Four of the ten are gone, so seven is one too many,
    // and the next READ offers a buffer one byte short; afterwards the remaining six still arrive
    // whole.
    EXPECT_EQ(read(7, 7 * 255).result, 1u);
    EXPECT_EQ(sense(), (Bytes{0x82, 0x40, 0})) << "more lines than are left";
    EXPECT_EQ(read(6, 6 * 255 - 1).result, 1u);
    EXPECT_EQ(sense(), (Bytes{0x82, 0x04, 0})) << "a data-in buffer too small for the lines";
    r = read(6, 6 * 255 + 10);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.in[6 * 255], 0xEE) << "nothing beyond the lines";
    EXPECT_EQ(device->phase(), ScanPhase::complete);
    // Once the last line has been sent the phase is complete, not idle, which is why this sense
    // differs from the one after a stop.
    EXPECT_EQ(read(1, 255).result, 1u);
    EXPECT_EQ(sense(), (Bytes{0x82, 0x40, 0}));
}

TEST_F(Commands, HalftoneNeedsAPatternTheDeviceHas) {
    // Bi-level start (no 0x40) with a dithering window: built-in pattern 12 does not exist.
    ASSERT_EQ(modeSelect(modePage(100, 4050, 0, 255, 128, 12)), 0u);
    // Mode page and window are each accepted by themselves. Whether they fit together is checked
    // only at SCAN, so the refusals in this test appear at start.
    ASSERT_EQ(setWindow(windowList(0, 0, 99, 99, 0x09)), 0u);
    EXPECT_EQ(start(0x01), 1u);
    EXPECT_EQ(sense(), (Bytes{0x82, 0x00, 0x01}));
    // A custom pattern announced by the mode page but missing from the window.
    ASSERT_EQ(modeSelect(modePage(100, 4050, 0, 255, 128, 0, 0x9B)), 0u);
    // The window set above still stands, so the mode page is the only thing that differs from the
    // previous start.
    EXPECT_EQ(start(0x01), 1u);
    EXPECT_EQ(sense(), (Bytes{0x82, 0x00, 0x01}));
    // The window must start within the mode page's height limit.
    ASSERT_EQ(modeSelect(modePage(100, 3000)), 0u);
    // A limit of 3000 lines allows tops 0 to 2999, so this is the last line a window may start on
    // and 3000 is the first one refused.
    ASSERT_EQ(setWindow(windowList(0, 2999, 2399, 0)), 0u);
    EXPECT_EQ(start(0x41), 0u);
    ASSERT_EQ(setWindow(windowList(0, 3000, 2399, 0)), 0u);
    EXPECT_EQ(start(0x41), 1u);
    EXPECT_EQ(sense(), (Bytes{0x82, 0x00, 0x01}));
}

// The driver decodes each answer the device raises by itself into a status of its own.
TEST(Sense, EveryDeviceAnswerHasItsOwnDriverStatus) {
    // The table is written by hand, so a sense constant added to the device needs a row here to be
    // covered. Different numbers in the second column are what make each status distinct.
    const std::pair<Sense, int> answers[] = {
        {sense::kWarmingUp, -100},           {sense::kDataNotReady, -101},   {sense::kInvalidOpcode, -200},
        {sense::kInvalidCommandField, -201}, {sense::kLengthMismatch, -202}, {sense::kInvalidParameter, -203},
        {sense::kOutOfSequence, -204},       {sense::kReadPastEnd, -205},    {sense::kCannotDo, -207},
    };
    for (auto [s, status] : answers) {
        EXPECT_EQ(quillon::decodeSense(s.classByte, s.detail1, s.detail2), status) << describeSense(s);
        EXPECT_NE(describeSense(s), nullptr);
    }
}

}  // namespace
}  // namespace talvex::test
