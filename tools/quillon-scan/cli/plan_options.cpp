/*
 * Turns the parsed options and a scanner's offer into a ScanPlan, or into an error message for the
 * first choice that does not fit. makePlan starts from a fresh plan and runs the pick helpers in
 * sequence; each writes its part and returns false to end the chain, so after a failure the plan
 * is only partly filled. The mode is settled first because the later steps read it from the plan,
 * and the depth precedes the tone table, whose entry width depends on it. Lengths arrive in
 * millimetres and are stored in thousandths of an inch; offsetRange and sizeRange state the limits
 * with the same rounding.
 */
#include "cli/plan_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cli/number_file.h"
#include "cli/scanner_report.h"

namespace quillon::tool {

namespace {

// Takes thousandths of an inch, not millimetres: 8500 gives "215.9 mm".
std::string millimetres(double thousandths, int decimals = 1) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f mm", decimals, thousandths * 0.0254);
    return text;
}

// Decimals enough to tell two lengths in thousandths of an inch apart (up to three).
int decimalsToTell(double a, double b) {
    // 10000 and 10001 both read 254.0 mm with one decimal, but 254.00 and 254.03 with two, so this
    // returns 2. Without it a message could refuse a length and allow the same figure.
    for (int d = 1; d < 3; ++d)
        if (millimetres(a, d) != millimetres(b, d)) return d;
    return 3;
}

// A length as it was given, in millimetres: what the user typed, not its thousandths of an inch.
std::string givenMillimetres(double mm) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", mm);
    // The six decimals guarantee a point in an ordinary value, so stripping zeros stops there and
    // cannot eat into the whole number: 10.000000 becomes "10", not "1".
    std::string shown = text;
    while (shown.back() == '0') shown.pop_back();
    if (shown.back() == '.') shown.pop_back();
    return shown + " mm";
}

// Sizes below a pixel are a tenth of a millimetre or less: they need hundredths, or a refused
// 0.05 would read as the 0.1 that is allowed.
std::string smallMillimetres(double mm) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", mm);
    std::string shown = text;
    // At most one zero goes, so at least one decimal stays: 0.10 reads 0.1 and 0.05 stays as it
    // is.
    if (shown.back() == '0') shown.pop_back();
    return shown + " mm";
}

std::string joined(const std::vector<unsigned>& values, const char* separator = ", ") {
    std::string text;
    for (unsigned v : values) text += (text.empty() ? "" : separator) + std::to_string(v);
    return text;
}

// An explicit --mode wins; without one, --halftone implies Halftone even beside --depth 1, which
// alone implies Lineart. Gray is the fallback.
bool pickMode(const ToolOptions& options, const ScannerOffer& caps, ScanPlan& plan, std::string& error) {
    if (options.mode) {
        plan.mode = *options.mode;
    } else if (options.halftone) {
        plan.mode = ScanMode::Halftone;
    } else if (options.depth && *options.depth == 1) {
        plan.mode = ScanMode::Lineart;
    } else {
        plan.mode = ScanMode::Gray;
    }
    if (plan.colour() && !caps.colour()) {
        error = "--mode Color is not offered: this scanner has no colour; allowed: Gray, Lineart, Halftone";
        return false;
    }
    // Only an explicit --mode can fail here, since without one --halftone has already chosen
    // Halftone.
    if (options.halftone && plan.mode != ScanMode::Halftone) {
        error = std::string("--halftone goes with --mode Halftone, not ") + modeName(plan.mode);
        return false;
    }
    return true;
}

// Needs plan.mode from pickMode. Splits the requested depth into the bits asked of the scanner and
// the bits stored in the file, which differ above 8.
bool pickDepth(const ToolOptions& options, const ScannerOffer& caps, ScanPlan& plan, std::string& error) {
    std::vector<unsigned> allowed;
    if (plan.bilevel()) {
        allowed = {1};
    } else {
        // One bit is left out for grey and colour even if the scanner lists it, because that depth
        // belongs to the bi-level modes.
        for (unsigned d : caps.depths())
            if (d != 1) allowed.push_back(d);
    }
    unsigned depth = options.depth.value_or(plan.bilevel() ? 1 : 8);
    if (std::find(allowed.begin(), allowed.end(), depth) == allowed.end()) {
        error = "--depth " + std::to_string(depth) + " is not offered for --mode " + modeName(plan.mode) +
                ": allowed " + joined(allowed);
        if (!plan.bilevel() && depth == 1) error += " (1 bit is --mode Lineart or Halftone)";
        if (plan.bilevel() && depth != 1) error += " (more bits need --mode Gray or Color)";
        return false;
    }
    // Without --depth the depth is 8 or 1 here, so --raw-samples also needs an explicit --depth.
    if (options.rawSamples && depth != 10 && depth != 12) {
        error = "--raw-samples goes with --depth 10 or 12 (allowed here: " + joined(caps.wideDepths) + ")";
        if (caps.wideDepths.empty())
            error = "--raw-samples needs 10- or 12-bit samples, which this scanner lacks";
        return false;
    }
    // Depth 12 gives 12 scanner bits in a 16-bit file, scaled unless --raw-samples is set. Depth
    // 16 asks the scanner for its widest depth and is scaled as well, since raw samples were
    // refused for it above.
    plan.fileDepth = depth <= 8 ? depth : 16;
    plan.scannerBits = depth == 16 ? caps.widestDepth() : depth;
    plan.scaleSamples = depth > 8 && !options.rawSamples;
    return true;
}

bool pickResolution(const ToolOptions& options, const ScannerOffer& caps, ScanPlan& plan,
                    std::string& error) {
    // With no --resolution the base resolution is used, and it is checked against the offer like a
    // typed one.
    plan.resolution = options.resolution.value_or(caps.baseResolution());
    if (caps.offersResolution(plan.resolution)) return true;
    error = "--resolution " + std::to_string(plan.resolution) + " is not offered: allowed " +
            describeResolutions(caps) + " dpi";
    // The nearest offered values on either side, as a hint.
    unsigned below = 0, above = 0;
    // Zero stands for no neighbour on that side. The list need not be sorted: for 250 among 300,
    // 200 and 600 this finds 200 and 300.
    for (std::uint16_t r : caps.resolutions) {
        if (r < plan.resolution) below = std::max<unsigned>(below, r);
        if (r > plan.resolution && (above == 0 || r < above)) above = r;
    }
    if (below != 0 || above != 0) {
        error += "; nearest:";
        if (below != 0) error += " " + std::to_string(below);
        if (above != 0) error += " " + std::to_string(above);
    }
    return false;
}

// Base-resolution pixels need this many thousandths of an inch for one.
long fewestThousandths(std::uint16_t base) { return (1000 + base - 1) / base; }

// Millimetres become thousandths of an inch rounded to the nearest.
long thousandthsOf(double mm) { return static_cast<long>(std::lround(mm * 1000.0 / 25.4)); }

// The largest length in hundredths of a millimetre that becomes at most `most` thousandths.
double largestHundredths(long most) {
    // One thousandth is 2.54 hundredths of a millimetre, and lengths up to half a thousandth over
    // still round down. For 8500 this is 8500.5 * 2.54 = 21591.27, so 215.91 mm. The loop then
    // checks the result with thousandthsOf, the conversion pickEdge uses, so that a message does
    // not advertise a length that would be refused.
    double hundredths = std::floor((most + 0.5) * 2.54 + 1e-6);
    while (hundredths > 0 && thousandthsOf(hundredths / 100.0) > most) --hundredths;
    return hundredths / 100.0;
}

// A range's end as shown: hundredths without trailing zeros.
std::string rangeMillimetres(double mm) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", mm);
    std::string shown = text;
    while (shown.back() == '0') shown.pop_back();
    if (shown.back() == '.') shown.pop_back();
    return shown + " mm";
}

// Settles one axis, left and width or top and height; limit is the bed's length in thousandths of
// an inch. `clips` marks a size taken from --paper: it is shortened with a notice where a typed
// size is refused.
bool pickEdge(const char* name, std::optional<double> offsetMm, std::optional<double> sizeMm, bool clips,
              const char* sizeName, std::uint16_t limit, std::uint16_t base, std::uint16_t& offset,
              std::uint16_t& size, std::vector<std::string>& notices, std::string& error) {
    long from = offsetMm ? thousandthsOf(*offsetMm) : 0;
    // The offset must leave room for one base pixel. At 300 dpi that takes 4 thousandths, so on a
    // bed of 8500 the last allowed start is 8496.
    if (from > limit - fewestThousandths(base)) {
        error = std::string(name) + " " + givenMillimetres(*offsetMm) + " is not offered: allowed 0 to " +
                rangeMillimetres(offsetRange(limit, base).most) + " (the bed is " + millimetres(limit) + ")";
        return false;
    }
    // A missing size means the rest of the bed from the offset.
    long length = sizeMm ? thousandthsOf(*sizeMm) : limit - from;
    // Offset and size are rounded separately and may together overshoot by one thousandth: a sum
    // of 8501 on a bed of 8500 is trimmed silently. sizeRange adds the same 1 to its upper end, so
    // the two must change together.
    if (from + length > limit && from + length <= limit + 1) length = limit - from;  // rounding of mm
    if (from + length > limit && clips) {
        int d = decimalsToTell(length, limit - from);
        notices.push_back(std::string(sizeName) + " " + millimetres(length, d) +
                          " runs past the bed: " + "scanning " + millimetres(limit - from, d) + " from " +
                          name + " " + millimetres(from) + ", to the bed's edge");
        // Legal paper is 14000 thousandths high; on a bed of 11700 with the top at 1000, the
        // height becomes 10700.
        length = limit - from;
    }
    // Only a typed size can still be too long, because a missing or clipped one was set to the
    // remaining length. That is why sizeMm can be dereferenced in the message.
    if (from + length > limit) {
        int d = decimalsToTell(length, limit - from);
        error = std::string(sizeName) + " " + givenMillimetres(*sizeMm) + " is not offered from " + name +
                " " + (offsetMm ? givenMillimetres(*offsetMm) : std::string("0 mm")) + ": allowed up to " +
                millimetres(limit - from, d) + " (the bed is " + millimetres(limit) + ")";
        return false;
    }
    // Whole-number division counts full base pixels: at 300 dpi, 3 thousandths give 900 / 1000 = 0
    // and are refused, while 4 give 1.
    if (length * base / 1000 < 1) {
        error = std::string(sizeName) + " " +
                (sizeMm ? givenMillimetres(*sizeMm) : smallMillimetres(length * 0.0254)) +
                " is less than one pixel: allowed from " + smallMillimetres(sizeRange(limit, 0, base).least);
        return false;
    }
    // With an offset that is not negative, both values are at most limit, itself 16 bits wide, so
    // the narrowing loses nothing.
    offset = static_cast<std::uint16_t>(from);
    size = static_cast<std::uint16_t>(length);
    return true;
}

// Starts from the scanner's default pattern, which Gray and Color keep. Lineart switches the kind
// to a threshold; Halftone takes a built-in number or reads a pattern file.
bool pickHalftone(const ToolOptions& options, const ScannerOffer& caps, ScanPlan& plan, std::string& error) {
    plan.halftoneKind = caps.defaults.halftoneKind;
    plan.halftoneIndex = caps.defaults.halftoneIndex;
    if (plan.mode == ScanMode::Lineart) {
        plan.halftoneKind = QUILLON_HALFTONE_THRESHOLD;
        return true;
    }
    if (plan.mode != ScanMode::Halftone) return true;

    std::string allowed;
    for (const host::HalftonePattern& p : caps.halftones)
        allowed += (allowed.empty() ? "" : ", ") + std::to_string(p.number);
    auto offered = [&caps](unsigned n) { return caps.offersHalftone(n); };

    std::string choice = options.halftone.value_or("");
    // A name made only of digits is taken as a pattern number, so a file called 12 has to be given
    // with a path, such as ./12.
    bool number = !choice.empty() && choice.find_first_not_of("0123456789") == std::string::npos;
    if (choice.empty() || number) {
        // Digits beyond any pattern number are no pattern: they must not wrap to one.
        unsigned n = choice.empty()      ? caps.defaults.halftoneIndex
                     : choice.size() > 5 ? 65536u
                                         : static_cast<unsigned>(std::strtoul(choice.c_str(), nullptr, 10));
        if (choice.empty() && !caps.builtInHalftones()) {
            error = "--mode Halftone needs --halftone FILE: this scanner has no built-in patterns";
            return false;
        }
        if (!offered(n)) {
            error =
                "--halftone " + choice + " is not offered: " +
                (allowed.empty() ? std::string("this scanner has no built-in patterns; give a pattern file")
                                 : "allowed patterns " + allowed + ", or a pattern file");
            return false;
        }
        plan.halftoneKind = QUILLON_HALFTONE_BUILT_IN;
        plan.halftoneIndex = static_cast<std::uint16_t>(n);
        return true;
    }

    std::vector<long> values;
    if (!readNumberFile(choice, values, error)) {
        error = "--halftone: " + error;
        return false;
    }
    // Finds the whole square root: 64 numbers give side 8, while 65 also stop at 8 and fail
    // because 8 * 8 is not 65. An empty file would pass as 0 x 0, hence its separate test.
    unsigned side = 0;
    while ((side + 1) * (side + 1) <= values.size()) ++side;
    if (values.empty() || side * side != values.size()) {
        error = "--halftone " + choice + ": " + std::to_string(values.size()) +
                " numbers do not make a square pattern: allowed n x n numbers with n from 1 to 15";
        return false;
    }
    if (side > 15) {
        error = "--halftone " + choice + ": a " + std::to_string(side) + " x " + std::to_string(side) +
                " pattern is larger than the scanner takes: allowed n x n with n from 1 to 15";
        return false;
    }
    for (long v : values) {
        if (v < 0 || v > 255) {
            error = "--halftone " + choice + ": threshold " + std::to_string(v) + " is not allowed: 0 to 255";
            return false;
        }
    }
    plan.customPattern.assign(values.begin(), values.end());
    plan.customPatternSize = static_cast<std::uint16_t>(side);
    plan.halftoneKind = QUILLON_HALFTONE_CUSTOM;
    return true;
}

// Accepts one table, or three rows for colour, and lays the entries out as bytes in the plan. It
// reads plan.mode and plan.scannerBits, so pickMode and pickDepth must have run.
bool pickToneTable(const ToolOptions& options, ScanPlan& plan, std::string& error) {
    if (!options.toneTable) return true;
    const std::string& path = *options.toneTable;
    std::vector<long> values;
    if (!readNumberFile(path, values, error)) {
        error = "--tone-table: " + error;
        return false;
    }
    unsigned rowsWanted = plan.colour() ? 3 : 1;
    std::size_t entries = 0;
    // The sizes cannot be confused: three rows make 768, 3072 or 12288 numbers, none of which is a
    // single-table size.
    for (std::size_t e : {256u, 1024u, 4096u})
        if (values.size() == e || (plan.colour() && values.size() == 3 * e)) entries = e;
    if (entries == 0) {
        error = "--tone-table " + path + ": " + std::to_string(values.size()) +
                " numbers: allowed 256, 1024 or 4096" +
                (plan.colour() ? ", or three rows of one of these" : "");
        return false;
    }
    // Entries of the larger tables travel as two bytes when the samples are two bytes wide.
    bool wideEntries = entries != 256 && plan.scannerBits > 8;
    // A table of 1024 or 4096 entries used with 8-bit samples still has one-byte entries, so its
    // values stop at 255 too.
    long top = wideEntries ? 65535 : 255;
    for (long v : values) {
        if (v < 0 || v > top) {
            error = "--tone-table " + path + ": value " + std::to_string(v) + " is not allowed: 0 to " +
                    std::to_string(top);
            return false;
        }
    }
    std::size_t rows = values.size() / entries;
    plan.toneTable.clear();
    for (unsigned r = 0; r < rowsWanted; ++r) {
        // A single table given for colour is repeated for all three channels; three rows are taken
        // in file order.
        std::size_t from = (rows == 1 ? 0 : r) * entries;
        for (std::size_t i = 0; i < entries; ++i) {
            long v = values[from + i];
            // The low byte goes first: a wide 1000 (0x03E8) is stored as E8, 03. Three wide rows
            // of 1024 entries therefore take 6144 bytes.
            plan.toneTable.push_back(static_cast<std::uint8_t>(v & 0xFF));
            if (wideEntries) plan.toneTable.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    }
    plan.toneTableSize = entries == 256
                             ? QUILLON_TONE_TABLE_256
                             : (entries == 1024 ? QUILLON_TONE_TABLE_1024 : QUILLON_TONE_TABLE_4096);
    return true;
}

// Without a setting, `values` keeps what the fresh plan holds. Otherwise each value must be in the
// scanner's list, with no rounding to a neighbour.
bool pickList(const char* name, const std::optional<ChannelSetting>& setting,
              const std::vector<std::int32_t>& list, const ScanPlan& plan,
              std::array<std::int32_t, 3>& values, std::string& error) {
    if (!setting) return true;
    if (setting->perChannel && !plan.colour()) {
        error = std::string("--") + name + " takes one value for --mode " + modeName(plan.mode) +
                " (three are for Color)";
        return false;
    }
    // All three entries are read even when perChannel is false, so a single value must already
    // stand in each of them.
    for (int c = 0; c < 3; ++c) {
        int v = setting->values[c];
        if (std::find(list.begin(), list.end(), v) == list.end()) {
            error = std::string("--") + name + " " + std::to_string(v) + " is not offered: allowed " +
                    describeRuns(std::vector<std::int64_t>(list.begin(), list.end()));
            return false;
        }
        values[c] = v;
    }
    return true;
}

// `offset` is where this level's six bytes begin in plan.toneLevels: 0 for shadow, 6 for midpoint
// and 12 for highlight.
bool pickLevel(const char* name, const std::optional<ChannelSetting>& setting, std::size_t offset,
               std::uint16_t flag, ScanPlan& plan, std::string& error) {
    if (!setting) return true;
    if (setting->perChannel && !plan.colour()) {
        error = std::string("--") + name + " takes one level for --mode " + modeName(plan.mode) +
                " (three are for Color)";
        return false;
    }
    for (int c = 0; c < 3; ++c) {
        int v = setting->values[c];
        if (v < 0 || v > 255) {
            error = std::string("--") + name + " " + std::to_string(v) + " is not allowed: 0 to 255";
            return false;
        }
        // Channels are two bytes apart, so the midpoint fills bytes 6, 8 and 10; the odd bytes
        // stay as the fresh plan has them.
        plan.toneLevels[offset + 2 * c] = static_cast<std::uint8_t>(v);
    }
    // Added with OR, so that the calls for the three levels keep each other's flags.
    plan.toneLevelFlags |= flag;
    return true;
}

}  // namespace

// The offsets pickEdge accepts, in millimetres. A bed of 8500 at 300 dpi gives 0 to 215.81; a bed
// shorter than one pixel gives 0 to the largest length that rounds to 0.
LengthRange offsetRange(std::uint16_t limit, std::uint16_t base) {
    return {0, largestHundredths(std::max<long>(0, limit - fewestThousandths(base)))};
}

// `from` is in thousandths of an inch, the result in millimetres. At 300 dpi a pixel needs 4
// thousandths, and 3.5 already rounds to that: 3.5 * 2.54 = 8.89, so the least size is 0.09 mm.
LengthRange sizeRange(std::uint16_t limit, std::uint16_t from, std::uint16_t base) {
    // The smallest size that rounds to enough thousandths for one pixel, in hundredths up.
    double least = std::ceil((fewestThousandths(base) - 0.5) * 2.54 - 1e-9) / 100.0;
    // A size past the bed by the rounding of millimetres alone is the rest of the bed.
    return {least, largestHundredths(std::max<long>(0, static_cast<long>(limit) - from + 1))};
}

bool makePlan(const ToolOptions& given, const ScannerOffer& caps, ScanPlan& plan, std::string& error) {
    plan = ScanPlan{};
    std::uint16_t base = caps.baseResolution();
    // A copy, so that the paper's lengths can be filled in without changing the caller's options.
    ToolOptions options = given;
    bool widthClips = false, heightClips = false;
    if (options.paper) {
        // A paper size stands for the lengths not given, clipped to the bed: it names the
        // paper, not an area the scanner must reach, unlike -x and -y.
        double width = 215.9, height = *options.paper == "a4"      ? 297.0
                                       : *options.paper == "legal" ? 355.6
                                                                   : 279.4;
        if (*options.paper == "a4") width = 210.0;
        // Each side is replaced on its own: --paper a4 with -x 100 scans 100 mm by 297 mm, and
        // only the height may then be clipped.
        if (!options.width) {
            options.width = width;
            widthClips = true;
        }
        if (!options.height) {
            options.height = height;
            heightClips = true;
        }
    }
    // The && chain stops at the first refusal, so `error` describes one problem. Keep the mode
    // first and the depth before the tone table, since later steps rely on those fields.
    return pickMode(options, caps, plan, error) && pickDepth(options, caps, plan, error) &&
           pickResolution(options, caps, plan, error) &&
           pickEdge("-l", options.left, options.width, widthClips, "-x", caps.maxWidth, base, plan.windowLeft,
                    plan.windowWidth, plan.notices, error) &&
           pickEdge("-t", options.top, options.height, heightClips, "-y", caps.maxHeight, base,
                    plan.windowTop, plan.windowHeight, plan.notices, error) &&
           pickHalftone(options, caps, plan, error) && pickToneTable(options, plan, error) &&
           pickList("contrast", options.contrast, caps.contrast, plan, plan.contrast, error) &&
           pickList("brightness", options.brightness, caps.brightness, plan, plan.brightness, error) &&
           pickList("exposure", options.exposure, caps.exposure, plan, plan.exposure, error) &&
           pickLevel("shadow", options.shadow, 0, QUILLON_TONE_SHADOW, plan, error) &&
           pickLevel("midpoint", options.midpoint, 6, QUILLON_TONE_MIDPOINT, plan, error) &&
           pickLevel("highlight", options.highlight, 12, QUILLON_TONE_HIGHLIGHT, plan, error);
}

}  // namespace quillon::tool
