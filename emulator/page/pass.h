// One scan pass as the device carries it out: its geometry, and the image path from the
// document to the bytes of each line.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document.h"

namespace talvex {

enum class Output : std::uint8_t {
    grey,       // one sample per pixel: one byte, or two bytes little-endian above 8 bits
    threshold,  // bi-level, black below 128
    halftone,   // bi-level, black below the pattern's entry
};

// Shadow and highlight map to black and white, the midpoint to middle grey (8-bit scale).
struct Levels {
    std::uint8_t shadow = 0, midpoint = 128, highlight = 255;
    friend bool operator==(const Levels&, const Levels&) = default;
};

// A channel's tone curve: entries spread evenly over the input range, joined linearly. One-byte
// entries count 255 as white; two-byte entries are samples of the pass's width. Empty: identity.
struct ToneTable {
    std::vector<std::uint16_t> entries;
    bool wide = false;
    friend bool operator==(const ToneTable&, const ToneTable&) = default;
};

struct PassParameters {
    std::uint16_t baseResolution = 300;
    std::uint16_t left = 0, top = 0;  // scan area, pixels and lines at the base resolution
    std::uint16_t columns = 0, rows = 0;
    std::uint16_t resolutionX = 300, resolutionY = 300;
    std::uint16_t width = 0, lines = 0;  // pixels across, lines down
    Channel channel = Channel::luminance;
    std::uint8_t sampleBits = 8;  // 4, 8, 10 or 12 for grey output
    Output output = Output::grey;
    std::uint8_t patternSide = 0;  // halftone output
    std::vector<std::uint8_t> pattern;
    Levels levels;
    ToneTable tone;

    bool bilevel() const { return output != Output::grey; }
    std::uint32_t lineBytes() const;
    // W of the data status: pixels, or bytes of a packed line for bi-level output.
    std::uint16_t reportedWidth() const;
    SampleGrid grid() const;
    friend bool operator==(const PassParameters&, const PassParameters&) = default;
};

// Output value for each internal sample value q (0 black to 65535 white): levels, then tone
// curve, then the sample width (8 bits for bi-level output).
std::vector<std::uint16_t> transferTable(const PassParameters& pass);

// std::lround for 0 <= v < 2^31.
long roundHalfAway(double v);

class PassRenderer {
public:
    PassRenderer(const Document& document, const PassParameters& pass);
    // Lines first .. first + count - 1, one after another.
    void render(std::uint32_t first, std::uint32_t count, std::uint8_t* out);
    const PassParameters& pass() const { return pass_; }

private:
    void renderLine(std::uint32_t line, std::uint8_t* out);

    PassParameters pass_;
    std::unique_ptr<LineSource> source_;
    std::vector<std::uint16_t> table_;
    std::vector<float> samples_;
    std::vector<std::uint32_t> codes_;
    std::vector<CellRun> changed_;    // the cells of the last line that the source wrote
    std::vector<std::uint8_t> last_;  // grey output: the bytes of the line rendered last
    std::vector<std::uint8_t> grey_;
};

// The bytes of lines first .. first + count - 1 of a pass, as the device sends them.
std::vector<std::uint8_t> renderPass(const Document& document, const PassParameters& pass,
                                     std::uint32_t first = 0, std::uint32_t count = 0xFFFFFFFFu);

}  // namespace talvex
