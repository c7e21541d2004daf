/*
 * Combines a start byte with the mode page, window and tone tables into one pass description.
 * buildPass first cuts the window to the bed and the height limit, then picks channel, output and
 * pattern, and last calls setGeometry, which needs the cut columns and rows already in place. The
 * result is built in a local and moved to `out` at the end, so a refused scan leaves `out` as it
 * was.
 */
#include "pass_setup.h"

#include <algorithm>

#include "halftone.h"
#include "trace.h"

namespace talvex {

namespace {

const char* channelName(Channel c) {
    switch (c) {
        case Channel::red:
            return "channel 1 (red)";
        case Channel::green:
            return "channel 2 (green)";
        case Channel::blue:
            return "channel 3 (blue)";
        case Channel::luminance:
            break;
    }
    return "monochrome";
}

}  // namespace

// 0x01, 0x41 and 0xC1 pass; 0x81 fails because interpolation needs grey. The stop byte 0x40 fails
// too, as its go bit is clear, so a caller must handle a stop first.
bool validStartByte(std::uint8_t s) {
    return (s & start::kGo) != 0 && (s & start::kMustBeClear) == 0 &&
           !((s & start::kInterpolation) != 0 && (s & start::kGrey) == 0);
}

// Base resolution, columns and rows must be set beforehand. With 2550 columns and 4050 rows at
// base 300, resolution 150 gives 1275 x 2025; with interpolation it scans at 300 x 300 and gives
// 2550 x 4050. The product is taken in 32 bits before dividing, since 2550 * 300 is already too
// big for 16.
void setGeometry(PassParameters& pass, std::uint16_t resolution, bool interpolationBits) {
    pass.resolutionX = interpolationBits ? pass.baseResolution : resolution;
    pass.resolutionY = interpolationBits ? static_cast<std::uint16_t>(2 * resolution) : resolution;
    pass.width = static_cast<std::uint16_t>(static_cast<std::uint32_t>(pass.columns) * pass.resolutionX /
                                            pass.baseResolution);
    pass.lines = static_cast<std::uint16_t>(static_cast<std::uint32_t>(pass.rows) * pass.resolutionY /
                                            pass.baseResolution);
}

// Mode, window and tones must not be null, and tones must point to four tables. The start byte is
// not checked again here.
Sense buildPass(const PassRequest& r, PassParameters& out, std::string* note) {
    const ModePage& m = *r.mode;
    const Window& w = *r.window;
    // Width and height name the last column and line; an area running past the bed's edge or
    // the page's height limit is cut there.
    const Optics& o = r.optics;
    const std::uint32_t lastLine = std::min<std::uint32_t>(o.bedLines, m.heightLimit);
    // This also keeps `lastLine - w.top` below from wrapping around.
    if (w.top >= lastLine) {
        explain(note, "window starts at line %u, the mode page allows %u", w.top, lastLine);
        return sense::kCannotDo;
    }
    PassParameters pass;
    pass.baseResolution = o.baseResolution;
    pass.left = w.left, pass.top = w.top;
    pass.columns = static_cast<std::uint16_t>(std::min<std::uint32_t>(w.width + 1u, o.bedColumns - w.left));
    pass.rows = static_cast<std::uint16_t>(std::min<std::uint32_t>(w.height + 1u, lastLine - w.top));
    const bool cut = pass.columns != w.width + 1u || pass.rows != w.height + 1u;
    // Start byte 0x59 gives 3, blue. The same number picks the tone table further down.
    const int select = (r.startByte >> start::kChannelShift) & start::kChannelMask;
    static constexpr Channel kChannels[4] = {Channel::luminance, Channel::red, Channel::green, Channel::blue};
    pass.channel = kChannels[select];
    const bool grey = (r.startByte & start::kGrey) != 0,
               interpolation = (r.startByte & start::kInterpolation) != 0;
    pass.sampleBits = r.sampleBits;
    // The grey bit outranks the window's mode: 0x09 matters only for bi-level output.
    pass.output = grey ? Output::grey : (w.mode == 0x09 ? Output::halftone : Output::threshold);
    if (pass.output == Output::halftone) {
        // The page code decides the source; with 0x8B a pattern sent in the window is ignored.
        if (m.code == 0x9B) {
            if (w.patternSide == 0) {
                explain(note, "custom pattern announced but the window has none");
                return sense::kCannotDo;
            }
            pass.patternSide = w.patternSide;
            pass.pattern = w.pattern;
        } else {
            // Tested only when the pattern is used, so a grey or threshold scan passes with a
            // number of 12 or more.
            if (m.halftone >= kBuiltInPatternCount) {
                explain(note, "no built-in pattern %u", m.halftone);
                return sense::kCannotDo;
            }
            const HalftonePattern hp = builtInPattern(m.halftone);
            pass.patternSide = hp.side;
            pass.pattern.assign(hp.entries, hp.entries + hp.side * hp.side);
        }
    }
    pass.levels = m.levels;
    pass.tone = r.tones[select];
    // The percentage truncates to whole dpi: 33% of 300 is 99, or 198 down the page with
    // interpolation.
    setGeometry(pass, static_cast<std::uint16_t>(m.percent * pass.baseResolution / 100), interpolation);

    if (note != nullptr) {
        const char* outputName = pass.output == Output::grey       ? "grey"
                                 : pass.output == Output::halftone ? "halftone"
                                                                   : "threshold";
        *note = traceText("start: %s, %s %d-bit, %u x %u dpi, %u x %u, line %u bytes",
                          channelName(pass.channel), outputName, pass.bilevel() ? 1 : pass.sampleBits,
                          pass.resolutionX, pass.resolutionY, pass.width, pass.lines, pass.lineBytes());
        if (cut) *note += traceText("; area cut to %u x %u at the edge", pass.columns, pass.rows);
    }
    out = std::move(pass);
    return sense::kNone;
}

}  // namespace talvex
