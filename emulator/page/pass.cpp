/*
 * Renders the lines of a scan pass into bytes. The line source delivers float samples, these
 * become 16-bit codes, and a table built once per renderer maps each code to its output value,
 * stored as a grey sample or compared with a threshold to give a packed bit. PassRenderer keeps
 * the converted values from one line to the next and updates only the runs the source reports as
 * changed, so its buffers must survive between calls. renderPass wraps this for a single range of
 * lines, with a fresh renderer each time.
 */
#include "pass.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace talvex {

std::uint32_t PassParameters::lineBytes() const {
    // Bi-level lines pack eight pixels to a byte, rounded up: 2550 pixels take 319 bytes. Grey
    // samples of 4 bits still take a whole byte each.
    if (bilevel()) return (width + 7u) / 8u;
    return sampleBits > 8 ? width * 2u : width;
}

std::uint16_t PassParameters::reportedWidth() const {
    return bilevel() ? static_cast<std::uint16_t>((width + 7u) / 8u) : width;
}

SampleGrid PassParameters::grid() const {
    SampleGrid g;
    // The offset is divided by the base resolution but the pitch comes from the pass's own, so the
    // area stays in place when the resolution changes: left = 150 at base 300 is 0.5 at any
    // resolutionX. All of these must be above zero.
    g.left = static_cast<double>(left) / baseResolution;
    g.top = static_cast<double>(top) / baseResolution;
    g.pitchX = 1.0 / resolutionX;
    g.pitchY = 1.0 / resolutionY;
    g.columns = width;
    g.lines = lines;
    return g;
}

long roundHalfAway(double v) {
    // What std::lround gives for 0 <= v < 2^31, without its call (65536 of them a pass). The
    // sum may round up past a half (0.49999999999999994 + 0.5 is 1.0 in doubles): r - 0.5 is
    // exact, so the test against v finds that case.
    long r = static_cast<long>(v + 0.5);
    // A true half stays rounded up: 2.5 gives r = 3, and 2.5 > 2.5 is false.
    if (static_cast<double>(r) - 0.5 > v) --r;
    return r;
}

std::vector<std::uint16_t> transferTable(const PassParameters& pass) {
    const int bits = pass.bilevel() ? 8 : pass.sampleBits;
    const double outMax = (1 << bits) - 1;
    const Levels& lv = pass.levels;
    // The floor of 1 avoids dividing by zero or a negative span; a highlight at or below the
    // shadow then gives a steep ramp one step wide.
    const double shadow = lv.shadow, span = std::max(1, lv.highlight - lv.shadow);
    // A midpoint halfway between shadow and highlight (to the step) keeps the curve straight.
    double gamma = 1;
    // The default levels 0, 128, 255 differ by 256 - 255 = 1 here and so stay straight.
    if (std::abs(2 * lv.midpoint - lv.shadow - lv.highlight) > 1) {
        // The exponent is chosen so that m raised to it is 0.5: midpoint 64 on the full range
        // gives m = 0.251 and gamma about 0.5. The clamp keeps m off 0 and 1, where the logarithms
        // would break the division.
        const double m = std::clamp((lv.midpoint - shadow) / span, 0.02, 0.98);
        gamma = std::log(0.5) / std::log(m);
    }
    const std::vector<std::uint16_t>& e = pass.tone.entries;
    const double entryWhite = pass.tone.wide ? outMax : 255.0;
    const double last = e.empty() ? 0 : static_cast<double>(e.size() - 1);

    std::vector<std::uint16_t> table(65536);
    for (std::uint32_t q = 0; q < table.size(); ++q) {
        double y = std::clamp((q * (255.0 / 65535.0) - shadow) / span, 0.0, 1.0);
        if (gamma != 1) y = std::pow(y, gamma);
        if (!e.empty()) {
            // With three entries, y = 0.75 gives pos = 1.5, halfway between e[1] and e[2]. At y =
            // 1 the index is the last entry, which has no neighbour and is taken alone.
            const double pos = y * last;
            const auto i = static_cast<std::size_t>(pos);
            const double f = pos - static_cast<double>(i);
            const double v = i + 1 < e.size() ? e[i] + (static_cast<double>(e[i + 1]) - e[i]) * f : e[i];
            y = std::clamp(v / entryWhite, 0.0, 1.0);
        }
        table[q] = static_cast<std::uint16_t>(roundHalfAway(y * outMax));
    }
    return table;
}

// Only the buffer the output needs gets a size: last_ for grey, grey_ for bi-level.
PassRenderer::PassRenderer(const Document& document, const PassParameters& pass)
    : pass_(pass),
      source_(document.open(pass.channel, pass.grid())),
      table_(transferTable(pass)),
      samples_(pass.width),
      codes_(pass.width),
      last_(pass.bilevel() ? 0 : pass.lineBytes()),
      grey_(pass.bilevel() ? pass.width : 0) {}

// The caller provides count * lineBytes() bytes at out and keeps the range within the pass;
// neither is checked here.
void PassRenderer::render(std::uint32_t first, std::uint32_t count, std::uint8_t* out) {
    const std::uint32_t bytes = pass_.lineBytes();
    if (bytes == 0 || pass_.width == 0) return;  // a pass of no pixels has nothing to sample
    for (std::uint32_t k = 0; k < count; ++k)
        renderLine(first + k, out + static_cast<std::size_t>(k) * bytes);
}

namespace {

// Internal sample values of a line of area averages, each clamped to 0..1 and rounded to
// 0..65535: four at a time on SSE2, with the same single-precision operations (and so the
// same values) as the scalar tail.
void sampleCodes(const float* s, std::uint32_t n, std::uint32_t* codes) {
    std::uint32_t i = 0;
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(65535.0f),
                 half = _mm_set1_ps(0.5f);
    // Runs may start at any cell, hence the unaligned loads and stores. A sample of 1.0 becomes
    // 65535.5 and truncates to 65535, so a code never exceeds the table's last index.
    for (; i + 4 <= n; i += 4) {
        const __m128 v = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(s + i), zero), one);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + i),
                         _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, scale), half)));
    }
    for (; i < n; ++i) {
        const float v = std::min(std::max(s[i], 0.0f), 1.0f);
        codes[i] = static_cast<std::uint32_t>(v * 65535.0f + 0.5f);
    }
}

}  // namespace

void PassRenderer::renderLine(std::uint32_t line, std::uint8_t* out) {
    float* s = samples_.data();
    // Cells whose samples are those of the line before keep its values; only the changed
    // runs are converted again.
    source_->render(line, s, changed_);
    const std::uint16_t* table = table_.data();
    std::uint32_t* codes = codes_.data();
    if (pass_.output == Output::grey) {
        std::uint8_t* last = last_.data();
        for (const CellRun& run : changed_) {
            sampleCodes(s + run.first, run.end - run.first, codes + run.first);
            if (pass_.sampleBits > 8) {
                for (std::uint32_t i = run.first; i < run.end; ++i) {
                    const std::uint16_t v = table[codes[i]];
                    last[2 * i] = static_cast<std::uint8_t>(v);
                    last[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
                }
            } else {
                for (std::uint32_t i = run.first; i < run.end; ++i)
                    last[i] = static_cast<std::uint8_t>(table[codes[i]]);
            }
        }
        // The whole line is copied, since cells outside the changed runs hold their bytes from
        // earlier lines.
        std::memcpy(out, last, pass_.lineBytes());
        return;
    }
    const std::uint32_t n = pass_.width;
    std::uint8_t* grey = grey_.data();
    for (const CellRun& run : changed_) {
        sampleCodes(s + run.first, run.end - run.first, codes + run.first);
        for (std::uint32_t i = run.first; i < run.end; ++i)
            grey[i] = static_cast<std::uint8_t>(table[codes[i]]);
    }
    // Threshold output is treated as a pattern of side 1, so one loop serves both. Halftone output
    // needs patternSide above 0 and side * side entries in the pattern.
    const std::uint32_t side = pass_.output == Output::halftone ? pass_.patternSide : 1;
    const std::uint8_t threshold128 = 128;
    const std::uint8_t* row =
        pass_.output == Output::halftone ? &pass_.pattern[(line % side) * side] : &threshold128;
    // The loop only sets bits, so the line must start cleared; unused bits of the last byte stay
    // 0.
    std::fill(out, out + pass_.lineBytes(), 0);
    for (std::uint32_t i = 0, column = 0; i < n; ++i) {
        // The leftmost pixel is the top bit: i = 10 sets 0x20 in out[1]. The comparison is strict,
        // so grey 128 stays white at the threshold.
        if (grey[i] < row[column]) out[i >> 3] |= static_cast<std::uint8_t>(0x80u >> (i & 7));
        if (++column == side) column = 0;
    }
}

std::vector<std::uint8_t> renderPass(const Document& document, const PassParameters& pass,
                                     std::uint32_t first, std::uint32_t count) {
    // Clamping first before count keeps the subtraction from going below zero. With 100 lines,
    // first = 90 and the default count give 10 lines; first = 200 gives an empty result.
    first = std::min<std::uint32_t>(first, pass.lines);
    count = std::min<std::uint32_t>(count, pass.lines - first);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * pass.lineBytes());
    PassRenderer renderer(document, pass);
    renderer.render(first, count, bytes.data());
    return bytes;
}

}  // namespace talvex
