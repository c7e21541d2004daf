// A device on its own simulated clock, driven with raw command bytes.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "device.h"
#include "document_loader.h"
#include "settings.h"

namespace talvex::test {

using Bytes = std::vector<std::uint8_t>;

// result is what Device::execute returned; the helpers below take 0 as success.
struct Reply {
    std::uint32_t result = 0;
    Bytes in;  // the whole data-in buffer after the command
};

// powerOn has to run before anything that sends a command, since device is null until then. The
// static builders make parameter data, and the command helpers pass it through run. The clock
// belongs to the fixture, so it carries on when a test powers on again.
class DeviceTest : public ::testing::Test {
protected:
    // Powers on a device configured by `settings`; a document given replaces the configured one.
    void powerOn(std::string_view settings = "warmup-ms=0; data-ready-ms=0",
                 std::shared_ptr<const Document> document = nullptr) {
        Settings parsed;
        std::string error;
        // A fatal failure here leaves powerOn but not the test that called it, and device is then
        // not replaced.
        ASSERT_TRUE(parsed.apply(settings, error)) << error;
        Configuration c = parsed.resolve();
        if (!document) document = loadDocument(c, error);
        ASSERT_TRUE(document) << error;
        trace = std::make_shared<MemoryTrace>();
        device = std::make_unique<Device>(c, clock, document, trace);
    }

    Reply run(Bytes command, const Bytes& out = {}, std::uint32_t inLength = 0, std::uint16_t timeout = 10) {
        Reply reply;
        // Prefilled so that bytes the device does not write can be told from zeros it did write.
        reply.in.assign(inLength, 0xEE);
        Exchange x;
        x.command = command.data();
        x.commandLength = command.size();
        x.timeoutSeconds = timeout;
        // A direction without data is passed as a null pointer with length 0.
        x.dataOut = out.empty() ? nullptr : out.data();
        x.outLength = static_cast<std::uint32_t>(out.size());
        x.dataIn = reply.in.empty() ? nullptr : reply.in.data();
        x.inLength = inLength;
        reply.result = device->execute(x);
        return reply;
    }

    // The sense bytes REQUEST SENSE hands over.
    Bytes sense() {
        // Asks for four bytes and hands back the first three.
        Reply r = run({0x03, 0, 0, 0, 4, 0}, {}, 4);
        EXPECT_EQ(r.result, 0u);
        return Bytes(r.in.begin(), r.in.begin() + 3);
    }

    static Bytes modePage(std::uint8_t percent = 100, std::uint16_t height = 4050, std::uint8_t shadow = 0,
                          std::uint8_t highlight = 255, std::uint8_t midpoint = 128,
                          std::uint8_t halftone = 5, std::uint8_t code = 0x8B) {
        // Eleven bytes, the length that modeSelect announces. The height goes low byte first: 4050
        // is 0x0FD2, sent as 0xD2, 0x0F.
        return {code,
                percent,
                7,
                7,
                halftone,
                1,
                shadow,
                highlight,
                static_cast<std::uint8_t>(height),
                static_cast<std::uint8_t>(height >> 8),
                midpoint};
    }
    static Bytes windowList(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height,
                            std::uint8_t mode = 0x08, const Bytes& pattern = {}, std::uint8_t side = 0) {
        // Nine bytes: the mode, then four words, low byte first. Width and height are last offsets
        // rather than counts, so a bed 2550 samples wide is sent as 2549.
        Bytes w = {mode,
                   static_cast<std::uint8_t>(left),
                   static_cast<std::uint8_t>(left >> 8),
                   static_cast<std::uint8_t>(top),
                   static_cast<std::uint8_t>(top >> 8),
                   static_cast<std::uint8_t>(width),
                   static_cast<std::uint8_t>(width >> 8),
                   static_cast<std::uint8_t>(height),
                   static_cast<std::uint8_t>(height >> 8)};
        // The side goes into both halves of one byte, so 8 becomes 0x88. With side 0 the pattern
        // argument is ignored.
        if (side != 0) {
            w.push_back(0x40);
            w.push_back(static_cast<std::uint8_t>(side * 16 + side));
            w.insert(w.end(), pattern.begin(), pattern.end());
        }
        return w;
    }

    std::uint32_t modeSelect(const Bytes& page) { return run({0x15, 0, 0, 0, 11, 0}, page).result; }
    std::uint32_t setWindow(const Bytes& list) {
        // The length has one byte in the command, so a list may hold at most 255 bytes.
        return run({0x04, 0, 0, 0, static_cast<std::uint8_t>(list.size()), 0}, list).result;
    }
    std::uint32_t extended(std::uint8_t sampleCode) {
        return run({0x16, 0, 0, 0, 10, 0}, {0, 0, sampleCode, 0, 0, 0, 0, 0, 0, 0}).result;
    }
    std::uint32_t toneTable(std::uint8_t select, const Bytes& data) {
        // Unlike the window words, this length goes high byte first: 256 bytes are announced as
        // 0x01, 0x00.
        const auto n = static_cast<std::uint16_t>(data.size());
        return run({0x55, 0, 0x27, 0, 0, 0, 0, static_cast<std::uint8_t>(n >> 8),
                    static_cast<std::uint8_t>(n), select},
                   data)
            .result;
    }
    std::uint32_t start(std::uint8_t startByte) { return run({0x1B, 0, 0, 0, startByte, 0}).result; }
    // Data status: {ready byte, W, H}.
    std::array<unsigned, 3> dataStatus() {
        Reply r = run({0x0F, 0, 0, 0, 6, 0}, {}, 6);
        EXPECT_EQ(r.result, 0u);
        // Both words arrive low byte first, so 0xF6, 0x09 is 2550. The sixth byte is not returned.
        return {r.in[0], static_cast<unsigned>(r.in[1] | (r.in[2] << 8)),
                static_cast<unsigned>(r.in[3] | (r.in[4] << 8))};
    }
    Reply read(std::uint16_t lines, std::uint32_t inLength) {
        // The line count goes high byte first. inLength is not derived from it, so the caller must
        // work out lines times bytes per line.
        return run({0x08, 0, 0, static_cast<std::uint8_t>(lines >> 8), static_cast<std::uint8_t>(lines), 0},
                   {}, inLength, 30);
    }

    // A whole-bed window, the page and start byte given, up to data ready.
    void startScan(std::uint8_t startByte, const Bytes& page = modePage(), std::uint16_t width = 2549,
                   std::uint16_t height = 4049, std::uint8_t windowMode = 0x08) {
        // Each step must succeed before the next is sent. A failure returns to the test, which
        // carries on unless it checks for that.
        ASSERT_EQ(modeSelect(page), 0u);
        ASSERT_EQ(setWindow(windowList(0, 0, width, height, windowMode)), 0u);
        ASSERT_EQ(start(startByte), 0u);
    }

    // Declared before device, so it is destroyed after it.
    SimulatedClock clock;
    std::shared_ptr<MemoryTrace> trace;
    std::unique_ptr<Device> device;
};

// A plain grey document of one value, 300 dpi.
inline std::shared_ptr<const Document> uniformDocument(std::uint8_t grey, std::uint32_t width = 2550,
                                                       std::uint32_t height = 4050) {
    Raster r;
    r.width = width, r.height = height, r.channels = 1, r.dpiX = r.dpiY = 300;
    // Multiplying by 257 repeats the byte in both halves of the 16-bit sample, so 255 becomes
    // 65535. The cast keeps the pixel count from overflowing 32 bits.
    r.samples.assign(static_cast<std::size_t>(width) * height, static_cast<std::uint16_t>(grey * 257));
    return rasterDocument(std::move(r), "uniform");
}

}  // namespace talvex::test
