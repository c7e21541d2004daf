/*
 * Describes a scanner's options in two layouts, text lines and a JSON document, both made from one
 * list of rows. entries() works out each row's current value, mostly from the scan plan, and its
 * allowed values, mostly from the scanner's offer; the two public functions then lay the rows out.
 * A row already holds its values in both notations, so an option is added or changed in entries()
 * alone. Some limits are not fixed: the size limits follow the chosen edges, and the shadow and
 * highlight limits follow each other.
 */
#include "cli/option_report.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "cli/plan_options.h"

namespace quillon::tool {

namespace {

// One option: its current value and what is allowed, both as JSON values and as text.
struct Entry {
    std::string name;
    // currentJson is pasted into the document as it stands, so it must already be valid JSON: a
    // bare number, an array or a quoted string.
    std::string current, currentJson;
    std::string allowed, allowedJson;  // allowedJson: an array, or an object {min, max}
    // Empty where the option has no unit; both reports then leave the unit out.
    std::string unit;
};

// Puts a backslash before a quote or a backslash, so that a pattern file named C:\dots.txt appears
// in the JSON as "C:\\dots.txt".
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Turns thousandths of an inch into millimetres with one decimal: 8500 gives 8500 * 0.0254 =
// 215.9.
std::string mm(double thousandths) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", thousandths * 0.0254);
    return text;
}

template <typename T>
std::string jsonArray(const std::vector<T>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) text += (i ? "," : "") + std::to_string(values[i]);
    return text + "]";
}

// Equal channels collapse to one number: 10,10,10 shows as 10, while 10,0,5 shows as 10,0,5 in
// text and [10,0,5] in JSON. Without colour the first channel stands for the scan, whatever the
// other two hold.
std::string channels(const std::array<std::int32_t, 3>& values, bool colour, bool json) {
    if (!colour || (values[0] == values[1] && values[1] == values[2])) return std::to_string(values[0]);
    std::string sep = json ? "," : ",";
    std::string text =
        std::to_string(values[0]) + sep + std::to_string(values[1]) + sep + std::to_string(values[2]);
    return json ? "[" + text + "]" : text;
}

// The rows come out in the order they are pushed here, in both reports. The later rows are built
// by small lambdas that fill the text and the JSON side from the same numbers, so the two cannot
// drift apart.
std::vector<Entry> entries(const ScannerOffer& caps, const ScanPlan& plan, const ToolOptions& options) {
    std::vector<Entry> list;
    std::vector<std::string> modes;
    if (caps.colour()) modes.push_back("Color");
    for (const char* m : {"Gray", "Lineart", "Halftone"}) modes.push_back(m);
    std::string modeText, modeJson = "[";
    for (std::size_t i = 0; i < modes.size(); ++i) {
        modeText += (i ? "|" : "") + modes[i];
        modeJson += (i ? "," : "") + quoted(modes[i]);
    }
    list.push_back(
        {"--mode", modeName(plan.mode), quoted(modeName(plan.mode)), modeText, modeJson + "]", ""});

    std::vector<unsigned> resolutions(caps.resolutions.begin(), caps.resolutions.end());
    list.push_back({"--resolution", std::to_string(plan.resolution), std::to_string(plan.resolution),
                    describeResolutions(caps), jsonArray(resolutions), "dpi"});

    // A depth given by the user is shown as given; the plan's file depth may differ from it, since
    // the help says 10- and 12-bit samples are stored in a 16-bit file.
    unsigned depth = options.depth.value_or(plan.fileDepth);
    // Lineart and halftone plans allow the depth 1 alone. For the others the first of the
    // scanner's depths is dropped, which needs that list to be non-empty and to start with the
    // bi-level depth.
    std::vector<unsigned> depths = plan.bilevel() ? std::vector<unsigned>{1} : caps.depths();
    if (!plan.bilevel()) depths.erase(depths.begin());
    std::string depthText;
    for (unsigned d : depths) depthText += (depthText.empty() ? "" : "|") + std::to_string(d);
    list.push_back(
        {"--depth", std::to_string(depth), std::to_string(depth), depthText, jsonArray(depths), "bits"});

    // What the area's checks accept, to the hundredth: an edge leaves a pixel, a size is one.
    auto number = [](double mm) {
        // Two decimals, then trailing zeros and a bare point go: 215.90 becomes 215.9 and 100.00
        // becomes 100. The point that %.2f writes stops the zero-stripping loop before it can eat
        // the zeros of 100.
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", mm);
        std::string shown = text;
        while (shown.back() == '0') shown.pop_back();
        if (shown.back() == '.') shown.pop_back();
        return shown;
    };
    auto length = [&](const char* name, std::uint16_t current, LengthRange range) {
        list.push_back({name, mm(current), mm(current), number(range.least) + " to " + number(range.most),
                        "{\"min\":" + number(range.least) + ",\"max\":" + number(range.most) + "}", "mm"});
    };
    std::uint16_t base = caps.baseResolution();
    // The edges are limited by the bed alone, but the sizes also by the edge already in the plan,
    // so giving -l changes the range shown for -x, and -t the one for -y.
    length("-l", plan.windowLeft, offsetRange(caps.maxWidth, base));
    length("-t", plan.windowTop, offsetRange(caps.maxHeight, base));
    length("-x", plan.windowWidth, sizeRange(caps.maxWidth, plan.windowLeft, base));
    length("-y", plan.windowHeight, sizeRange(caps.maxHeight, plan.windowTop, base));

    // Patterns by number where the scanner has them, or a square file; for Halftone alone.
    std::vector<unsigned> patterns;
    for (const HalftonePattern& p : caps.halftones) patterns.push_back(p.number);
    std::string patternText;
    for (unsigned p : patterns) patternText += (patternText.empty() ? "" : "|") + std::to_string(p);
    // FILE is offered even when the scanner has no patterns of its own: numbers 0 and 1 give
    // 0|1|FILE, an empty list gives FILE.
    patternText += patternText.empty() ? "FILE" : "|FILE";
    patternText += " (n x n thresholds 0-255, n 1 to 15; --mode Halftone)";
    // A custom pattern is shown by the file name the user gave, so a plan with one must come with
    // options whose halftone is set; otherwise this reads an empty optional.
    std::string halftone = plan.halftoneKind == QUILLON_HALFTONE_CUSTOM ? *options.halftone
                           : plan.mode == ScanMode::Halftone            ? std::to_string(plan.halftoneIndex)
                                                                        : "none";
    // In the JSON a built-in pattern is a bare number, while a file name or none is a string, so a
    // script can tell pattern 3 from a file called 3.
    list.push_back({"--halftone", halftone,
                    plan.halftoneKind == QUILLON_HALFTONE_BUILT_IN && plan.mode == ScanMode::Halftone
                        ? halftone
                        : quoted(halftone),
                    patternText,
                    "{\"patterns\":" + jsonArray(patterns) +
                        ",\"file\":{\"side\":{\"min\":1,\"max\":15},\"threshold\":{\"min\":0,\"max\":255}}"
                        ",\"modes\":[\"Halftone\"]}",
                    ""});

    auto listEntry = [&](const char* name, const std::array<std::int32_t, 3>& values,
                         const std::vector<std::int32_t>& allowed) {
        list.push_back({name, channels(values, plan.colour(), false), channels(values, plan.colour(), true),
                        describeRuns(std::vector<std::int64_t>(allowed.begin(), allowed.end())),
                        jsonArray(allowed), ""});
    };
    listEntry("--contrast", plan.contrast, caps.contrast);
    listEntry("--brightness", plan.brightness, caps.brightness);
    listEntry("--exposure", plan.exposure, caps.exposure);

    // A tone level takes three slots two apart: from offset 6 the midpoint reads indexes 6, 8 and
    // 10. When its flag is clear the plan's slots are ignored and the neutral value is shown for
    // all channels.
    auto levels = [&](std::size_t offset, std::uint16_t flag, int unset) {
        std::array<std::int32_t, 3> values{unset, unset, unset};
        if (plan.toneLevelFlags & flag)
            for (int c = 0; c < 3; ++c) values[c] = plan.toneLevels[offset + 2 * c];
        return values;
    };
    auto level = [&](const char* name, const std::array<std::int32_t, 3>& values, int least, int most) {
        std::string low = std::to_string(least), high = std::to_string(most);
        list.push_back({name, channels(values, plan.colour(), false), channels(values, plan.colour(), true),
                        low + " to " + high, "{\"min\":" + low + ",\"max\":" + high + "}", ""});
    };
    // Each channel's shadow stays below its highlight: the bounds follow the other's value.
    std::array<std::int32_t, 3> shadow = levels(0, QUILLON_TONE_SHADOW, 0);
    std::array<std::int32_t, 3> highlight = levels(12, QUILLON_TONE_HIGHLIGHT, 255);
    // One range has to suit all three channels, so the tightest bound counts: highlights
    // 200,180,220 let the shadow go up to 179, and shadows 10,30,20 let the highlight start at 31.
    level("--shadow", shadow, 0, *std::min_element(highlight.begin(), highlight.end()) - 1);
    level("--midpoint", levels(6, QUILLON_TONE_MIDPOINT, 128), 0, 255);
    level("--highlight", highlight, *std::max_element(shadow.begin(), shadow.end()) + 1, 255);
    return list;
}

}  // namespace

// A row comes out as, for example, "--midpoint 0 to 255 [128]", indented by four blanks.
std::string optionReport(const ScannerOffer& caps, const ScanPlan& plan, const ToolOptions& options) {
    std::string text = "Options (current value in brackets):\n";
    for (const Entry& e : entries(caps, plan, options)) {
        text += "    " + e.name + " " + e.allowed + (e.unit.empty() ? "" : " " + e.unit) + " [" + e.current +
                "]\n";
    }
    return text;
}

std::string optionReportJson(const ScannerOffer& caps, const ScanPlan& plan, const ToolOptions& options) {
    char code[8];
    // JSON has no hexadecimal numbers, so the model code is written as a string such as "0x57".
    std::snprintf(code, sizeof code, "0x%02X", caps.modelCode);
    std::string text = "{\n  \"scanner\": {\"class\": " + quoted(modelClass(caps.modelId)) +
                       ", \"modelCode\": " + quoted(code) +
                       ", \"driverModelNumber\": " + std::to_string(caps.modelId) +
                       ", \"revision\": " + quoted(revisionText(caps.productRevision)) +
                       ", \"options\": " + std::to_string(caps.optionFlags) + "},\n  \"options\": [\n";
    std::vector<Entry> list = entries(caps, plan, options);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Entry& e = list[i];
        // The comma goes after each row but the last, as JSON allows none before the closing
        // bracket.
        text += "    {\"name\": " + quoted(e.name) + ", \"current\": " + e.currentJson +
                ", \"allowed\": " + e.allowedJson + (e.unit.empty() ? "" : ", \"unit\": " + quoted(e.unit)) +
                "}" + (i + 1 < list.size() ? ",\n" : "\n");
    }
    return text + "  ]\n}\n";
}

}  // namespace quillon::tool
