/*
 * Builds the text of the scanner's offer from the fields of a ScannerOffer, without talking to the
 * scanner. capabilityReport() assembles the whole report and takes its first line from
 * identificationLine(). Its number lists go through describeRuns(), which folds evenly spaced
 * values into ranges. Small pieces with numbers are made by the printf-style format(), while text
 * of unbounded length is joined as strings.
 */
#include "cli/scanner_report.h"

#include <cstdarg>
#include <cstdio>

namespace quillon::tool {

namespace {

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// The result is cut at 255 characters, so lists that can grow are appended to a std::string
// instead of being formatted here in one go.
std::string format(const char* pattern, ...) {
    char text[256];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// Width and height are in thousandths of an inch, hence the factor 0.0254: 8500 by 11000 gives
// "215.9 x 279.4 mm (8.500 x 11.000 in)".
std::string area(std::uint16_t width, std::uint16_t height) {
    return format("%.1f x %.1f mm (%.3f x %.3f in)", width * 0.0254, height * 0.0254, width / 1000.0,
                  height / 1000.0);
}

// Lets describeRuns() serve the signed 32-bit lists as well; differences of such values cannot
// overflow in 64 bits.
std::vector<std::int64_t> widen(const std::vector<std::int32_t>& list) {
    return std::vector<std::int64_t>(list.begin(), list.end());
}

}  // namespace

const char* modelClass(std::uint16_t modelId) {
    switch (modelId) {
        case 21:
            return "300-dpi class";
        case 9:
            return "600-dpi class";
        default:
            return "unknown class";
    }
}

// The high byte is the major number and the low byte is printed in decimal, not as hex digits:
// 0x020A becomes "2.10".
std::string revisionText(std::uint16_t revision) {
    return format("%u.%02u", revision >> 8, revision & 0xFFu);
}

// Walks the list once, each time taking the longest evenly spaced run that starts at i. An empty
// list gives an empty string.
std::string describeRuns(const std::vector<std::int64_t>& values) {
    std::string text;
    std::size_t i = 0;
    while (i < values.size()) {
        if (!text.empty()) text += ", ";
        std::size_t end = i;
        if (i + 2 < values.size()) {
            std::int64_t step = values[i + 1] - values[i];
            while (end + 1 < values.size() && values[end + 1] - values[end] == step) ++end;
            // A run needs three values. In 100, 102, 105, 108 the step from 100 is 2 and breaks at
            // 105, so 100 stands alone and the next turn finds 102 to 108 with step 3.
            if (end - i < 2) end = i;
        }
        if (end == i) {
            text += std::to_string(values[i]);
            ++i;
            continue;
        }
        text += std::to_string(values[i]) + " to " + std::to_string(values[end]) + " (step " +
                std::to_string(values[i + 1] - values[i]) + ")";
        i = end + 1;
    }
    return text;
}

std::string describeResolutions(const ScannerOffer& caps) {
    return describeRuns(std::vector<std::int64_t>(caps.resolutions.begin(), caps.resolutions.end()));
}

std::string identificationLine(const ScannerOffer& caps) {
    // The model is named by its code, as the emulator's settings and trace name it; the
    // driver's own number for it follows, labelled as such.
    std::string model = caps.modelCode != 0 ? format("model 0x%02X, ", caps.modelCode) : std::string();
    // The temporary string from revisionText() lives until the end of this full expression, so its
    // c_str() stays valid while format() reads it.
    return format("%s (%sdriver model number %u), revision %s, options 0x%02X", modelClass(caps.modelId),
                  model.c_str(), caps.modelId, revisionText(caps.productRevision).c_str(), caps.optionFlags);
}

std::string capabilityReport(const ScannerOffer& caps) {
    std::string text = "Scanner of the " + identificationLine(caps) + "\n";
    text += "  Modes: ";
    text += caps.colour() ? "Color (three passes), Gray, Lineart, Halftone\n" : "Gray, Lineart, Halftone\n";
    std::string depthList;
    for (unsigned depth : caps.depths()) depthList += (depthList.empty() ? "" : ", ") + std::to_string(depth);
    text += "  Depths: " + depthList + " (1 for Lineart and Halftone";
    // A widest depth of 0 leaves out the note about 16-bit output.
    if (caps.widestDepth() != 0) text += format("; 16 scans at %u bits and scales", caps.widestDepth());
    text += ")\n";
    text += "  Resolutions (dpi): " + describeResolutions(caps) + "\n";
    text += format(
        "    base %u dpi, the scanner's own across the line up to %u dpi; finer ones are interpolated\n",
        caps.baseResolution(), caps.nativeHorizontalResolution);
    text += "  Largest area: " + area(caps.maxWidth, caps.maxHeight) + "\n";
    text += "  Alternate area: " + area(caps.alternateWidth, caps.alternateHeight) + "\n";
    text += "  Halftone patterns: ";
    if (caps.builtInHalftones()) {
        std::string patterns;
        for (const host::HalftonePattern& p : caps.halftones)
            patterns += format("%s%u (%ux%u)", patterns.empty() ? "" : ", ", p.number, p.side, p.side);
        text += patterns + "\n";
    } else {
        text += "none built in\n";
    }
    text += "    custom patterns from a file, square, up to 15x15\n";
    text += "  --contrast: " + describeRuns(widen(caps.contrast)) + "\n";
    text += "  --brightness: " + describeRuns(widen(caps.brightness)) + "\n";
    text += "  --exposure: " + describeRuns(widen(caps.exposure)) + "\n";
    text += format(
        "  Flags: mode 0x%04X, option 0x%04X, feature 0x%04X, halftone 0x%04X (value %u), "
        "tone 0x%04X, tone table info %u\n",
        caps.modeBits, caps.optionBits, caps.featureBits, caps.halftoneBits, caps.halftoneValue,
        caps.toneBits, caps.toneTableInfo);
    return text;
}

}  // namespace quillon::tool
