/*
 * Turns the command line into a ToolOptions and derives from it the emulator's settings text and
 * the output format. One table, kOptions, drives the parsing: parseCommandLine finds the entry for
 * an argument, settles where its value comes from and lets the entry's handler check and store it.
 * Handlers judge only the form and rough range of a value, as the scanner is not known yet. The
 * functions after the parser read the filled options and change nothing in them, so they are meant
 * to be called once parsing has succeeded.
 */
#include "options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <iterator>

namespace quillon::tool {

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Demands a digit first because strtoul itself skips leading blanks and accepts a minus sign,
// turning -1 into a huge positive number. Base 10 makes 010 ten, and 0x10 fails at the x.
bool parseUnsigned(const std::string& text, unsigned long& value) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

// The signed counterpart, for adjustments such as -20. Leading blanks pass, since strtol skips
// them, so a quoted "10, 20, 30" works as a channel list. The limits of 100000 either way keep the
// result well inside an int; value is left alone on failure.
bool parseInt(const std::string& text, int& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || end == text.c_str() || parsed < -100000 || parsed > 100000)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

bool parseMillimetres(const std::string& text, std::optional<double>& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    double parsed = std::strtod(text.c_str(), &end);
    // Written as a negated comparison so that NaN, which strtod accepts as a word, fails too;
    // infinity falls to the upper limit. 0 and 10000 themselves are allowed.
    if (errno != 0 || *end != '\0' || !(parsed >= 0.0) || parsed > 10000.0) return false;
    value = parsed;
    return true;
}

// Accepts one number or three. "5" gives {5, 5, 5} with perChannel false, "5,6,7" gives those
// three with perChannel true, and "5,6", "5," and "5,6,7,8" are refused. The caller's setting is
// assigned only at the end, so a refused text leaves it as it was.
bool parseChannels(const std::string& text, std::optional<ChannelSetting>& setting) {
    ChannelSetting parsed;
    std::size_t start = 0;
    int count = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // The count is tested first: with a fourth part, values[3] would lie past the end of the
        // array.
        if (count == 3 || !parseInt(part, parsed.values[count])) return false;
        ++count;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (count == 2) return false;
    if (count == 1) parsed.values = {parsed.values[0], parsed.values[0], parsed.values[0]};
    // Taken from the count, not from the values, so "5,5,5" still counts as a per-channel setting
    // and "5" does not.
    parsed.perChannel = count == 3;
    setting = parsed;
    return true;
}

using Handler = bool (*)(ToolOptions&, const std::string&);

// One row of the option table. The handler stores the value and returns false for one it cannot
// take; parseCommandLine then builds the message from the option's name and expects. Options that
// take no value have handlers that always succeed, so their expects stays empty.
struct OptionEntry {
    const char* longName;
    char shortName;  // 0: none
    bool takesValue;
    Handler handle;
    const char* expects;  // what a bad value should have been
};

// clang-format off
const OptionEntry kOptions[] = {
    {"output-file", 'o', true, [](ToolOptions& o, const std::string& v) { o.outputFile = v; return !v.empty(); }, "a file name"},
    {"format", 0, true, [](ToolOptions& o, const std::string& v) {
        // Compared in lower case, so PNG and Tiff work as well; the same holds for the mode names
        // and the time setting.
        std::string f = lower(v);
        if (f == "png") o.format = FileFormat::Png;
        else if (f == "pnm") o.format = FileFormat::Pnm;
        else if (f == "tiff" || f == "tif") o.format = FileFormat::Tiff;
        else return false;
        return true; }, "png, pnm or tiff"},
    {"png-level", 0, true, [](ToolOptions& o, const std::string& v) {
        unsigned long n; if (!parseUnsigned(v, n) || n > 9) return false;
        o.pngLevel = static_cast<int>(n); return true; }, "a deflate level 0-9"},
    {"mode", 0, true, [](ToolOptions& o, const std::string& v) {
        std::string m = lower(v);
        if (m == "color" || m == "colour") o.mode = ScanMode::Color;
        else if (m == "gray" || m == "grey") o.mode = ScanMode::Gray;
        else if (m == "lineart") o.mode = ScanMode::Lineart;
        else if (m == "halftone") o.mode = ScanMode::Halftone;
        else return false;
        return true; }, "Color, Gray, Lineart or Halftone"},
    {"resolution", 0, true, [](ToolOptions& o, const std::string& v) {
        unsigned long n; if (!parseUnsigned(v, n) || n == 0 || n > 65535) return false;
        o.resolution = static_cast<unsigned>(n); return true; }, "a number of dots per inch"},
    {"depth", 0, true, [](ToolOptions& o, const std::string& v) {
        // Only rejects numbers above 64, so 9 passes here and is left to the later check against
        // the scanner.
        unsigned long n; if (!parseUnsigned(v, n) || n > 64) return false;
        o.depth = static_cast<unsigned>(n); return true; }, "1, 8, 10, 12 or 16"},
    {"raw-samples", 0, false, [](ToolOptions& o, const std::string&) { o.rawSamples = true; return true; }, ""},
    {"left", 'l', true, [](ToolOptions& o, const std::string& v) { return parseMillimetres(v, o.left); }, "millimetres"},
    {"top", 't', true, [](ToolOptions& o, const std::string& v) { return parseMillimetres(v, o.top); }, "millimetres"},
    {"width", 'x', true, [](ToolOptions& o, const std::string& v) { return parseMillimetres(v, o.width); }, "millimetres"},
    {"height", 'y', true, [](ToolOptions& o, const std::string& v) { return parseMillimetres(v, o.height); }, "millimetres"},
    {"halftone", 0, true, [](ToolOptions& o, const std::string& v) { o.halftone = v; return !v.empty(); }, "a pattern number or a pattern file"},
    {"tone-table", 0, true, [](ToolOptions& o, const std::string& v) { o.toneTable = v; return !v.empty(); }, "a file"},
    {"contrast", 0, true, [](ToolOptions& o, const std::string& v) { return parseChannels(v, o.contrast); }, "a number, or three for R,G,B"},
    {"brightness", 0, true, [](ToolOptions& o, const std::string& v) { return parseChannels(v, o.brightness); }, "a number, or three for R,G,B"},
    {"exposure", 0, true, [](ToolOptions& o, const std::string& v) { return parseChannels(v, o.exposure); }, "a number, or three for R,G,B"},
    {"shadow", 0, true, [](ToolOptions& o, const std::string& v) { return parseChannels(v, o.shadow); }, "a level 0-255, or three for R,G,B"},
    {"midpoint", 0, true, [](ToolOptions& o, const std::string& v) { return parseChannels(v, o.midpoint); }, "a level 0-255, or three for R,G,B"},
    {"highlight", 0, true, [](ToolOptions& o, const std::string& v) { return parseChannels(v, o.highlight); }, "a level 0-255, or three for R,G,B"},
    {"progress", 'p', false, [](ToolOptions& o, const std::string&) { o.progress = true; return true; }, ""},
    {"quiet", 'q', false, [](ToolOptions& o, const std::string&) { o.quiet = true; return true; }, ""},
    {"help", 'h', false, [](ToolOptions& o, const std::string&) { o.help = true; return true; }, ""},
    {"list", 'L', false, [](ToolOptions& o, const std::string&) { o.listScanner = true; return true; }, ""},
    {"capabilities", 'A', false, [](ToolOptions& o, const std::string&) { o.capabilities = true; return true; }, ""},
    {"interrupt-after", 0, true, [](ToolOptions& o, const std::string& v) {
        unsigned long n; if (!parseUnsigned(v, n)) return false;
        o.interruptAfterLines = n; return true; }, "a number of lines"},
    {"model", 0, true, [](ToolOptions& o, const std::string& v) { o.model = v; return !v.empty(); }, "300, 600 or a model code"},
    {"document", 0, true, [](ToolOptions& o, const std::string& v) { o.document = v; return !v.empty(); }, "chart or a PNG or PNM file"},
    {"document-dpi", 0, true, [](ToolOptions& o, const std::string& v) {
        unsigned long n; if (!parseUnsigned(v, n) || n == 0 || n > 65535) return false;
        o.documentDpi = static_cast<unsigned>(n); return true; }, "a number of dots per inch"},
    {"time", 0, true, [](ToolOptions& o, const std::string& v) {
        std::string t = lower(v);
        if (t != "simulated" && t != "real") return false;
        // Stores the lower-case form, so REAL reaches the emulator's settings as real.
        o.time = t; return true; }, "simulated or real"},
    {"trace", 0, true, [](ToolOptions& o, const std::string& v) { o.trace = v; return !v.empty(); }, "a file, or - for stderr"},
    {"fault", 0, true, [](ToolOptions& o, const std::string& v) { o.faults.push_back(v); return !v.empty(); }, "a fault description"},
    {"emulator", 0, true, [](ToolOptions& o, const std::string& v) { o.emulatorText.push_back(v); return true; }, "emulator settings"},
};
// clang-format on

const OptionEntry* findLong(const std::string& name) {
    // Names must match exactly, in case and in length: neither --Mode nor the abbreviation --res
    // is found.
    for (const OptionEntry& entry : kOptions)
        if (name == entry.longName) return &entry;
    return nullptr;
}

// Entries without a short name hold 0, which the first test keeps from ever matching.
const OptionEntry* findShort(char name) {
    for (const OptionEntry& entry : kOptions)
        if (entry.shortName != 0 && entry.shortName == name) return &entry;
    return nullptr;
}

// Names the option in the form the user typed, so a bad value for -x is reported under -x and not
// under --width.
std::string displayName(const OptionEntry& entry, bool asShort) {
    return asShort ? std::string("-") + entry.shortName : std::string("--") + entry.longName;
}

}  // namespace

const char* modeName(ScanMode mode) {
    switch (mode) {
        case ScanMode::Color:
            return "Color";
        case ScanMode::Gray:
            return "Gray";
        case ScanMode::Lineart:
            return "Lineart";
        case ScanMode::Halftone:
            break;
    }
    // Halftone leaves the switch and returns here, so the function has a result on every path.
    return "Halftone";
}

// Works through the arguments from left to right. A repeated option overwrites its earlier value,
// except --fault and --emulator, which collect each one. On failure the options handled before the
// bad argument remain set, so the caller should not go on with them.
bool parseCommandLine(int argc, const char* const* argv, ToolOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const OptionEntry* entry = nullptr;
        bool asShort = false;
        std::optional<std::string> value;
        // A bare -- is too short for this branch and is kept out of the next one by its second
        // dash, so it ends as an unexpected argument, as a lone - does.
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            std::string name = arg.substr(2);
            std::size_t equals = name.find('=');
            // Splits at the first equals sign only, so --emulator=model=300 hands on model=300
            // whole. An empty value, as in --mode=, still counts as given, and the handler decides
            // about it.
            if (equals != std::string::npos) {
                value = name.substr(equals + 1);
                name.resize(equals);
            }
            entry = findLong(name);
            if (entry == nullptr) {
                error = "unknown option --" + name + " (see --help)";
                return false;
            }
        } else if (arg.size() >= 2 && arg[0] == '-' && arg[1] != '-') {
            entry = findShort(arg[1]);
            asShort = true;
            if (entry == nullptr) {
                error = "unknown option " + arg.substr(0, 2) + " (see --help)";
                return false;
            }
            // The rest of a short option is its value: -x100 means a width of 100. Flags therefore
            // cannot be bundled, and -pq is refused rather than read as -p -q.
            if (arg.size() > 2) {
                if (!entry->takesValue) {
                    error = "option -" + std::string(1, arg[1]) + " takes no value";
                    return false;
                }
                value = arg.substr(2);
            }
        } else {
            error = "unexpected argument '" + arg + "' (options begin with - or --; see --help)";
            return false;
        }

        // Catches the long form, such as --quiet=1; a short flag with text attached has already
        // been turned away above.
        if (!entry->takesValue && value) {
            error = "option " + displayName(*entry, asShort) + " takes no value";
            return false;
        }
        if (entry->takesValue && !value) {
            if (i + 1 >= argc) {
                error = "option " + displayName(*entry, asShort) + " needs a value: " + entry->expects;
                return false;
            }
            // The next argument is taken whatever it looks like, which lets --contrast -20 work
            // but also makes -o -p name a file -p. Advancing i keeps the loop from parsing the
            // value again as an option.
            value = argv[++i];
        }
        // Flags have no value at this point and get an empty string, which their handlers ignore.
        if (!entry->handle(options, value.value_or(""))) {
            error = "option " + displayName(*entry, asShort) + ": '" + value.value_or("") + "' is not " +
                    entry->expects;
            return false;
        }
    }
    return true;
}

// Builds one key=value pair per line: --time real --model 300 gives time=real, a newline, then
// model=300. The time line is written even when the option is absent, so the text is never empty.
// Each fault gets a line of its own under the same key.
std::string emulatorSettings(const ToolOptions& options) {
    std::string text;
    auto add = [&text](const std::string& key, const std::string& value) {
        if (!text.empty()) text += '\n';
        text += key + "=" + value;
    };
    add("time", options.time.value_or("simulated"));
    if (options.model) add("model", *options.model);
    if (options.document) add("document", *options.document);
    if (options.documentDpi) add("document-dpi", std::to_string(*options.documentDpi));
    if (options.trace) add("trace", *options.trace);
    for (const std::string& fault : options.faults) add("fault", fault);
    for (const std::string& raw : options.emulatorText) {
        // The handler accepts an empty --emulator text, which would otherwise add a blank line.
        // Other texts go in unchanged and may hold several settings each.
        if (raw.empty()) continue;
        if (!text.empty()) text += '\n';
        text += raw;
    }
    return text;
}

// Walks through the settings in order, splitting at semicolons and newlines, and lets the last
// inquiry71 decide. With none the answer stays true; "Inquiry71 = 0x00" makes it false, and a
// later inquiry71=1 makes it true again.
bool emulatorTakesWideSamples(const std::string& settings) {
    bool announced = true;
    std::size_t pos = 0;
    while (pos <= settings.size()) {
        std::size_t end = settings.find_first_of(";\n", pos);
        std::string item = settings.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // Moved on before the item is examined, because the continue statements below skip the
        // rest of the body. After the last item pos becomes size + 1, which ends the loop; a text
        // ending in a separator merely yields one empty item more.
        pos = end == std::string::npos ? settings.size() + 1 : end + 1;
        std::size_t hash = item.find('#');
        if (hash != std::string::npos) item.resize(hash);
        std::size_t equals = item.find('=');
        if (equals == std::string::npos) continue;
        auto trim = [](std::string text) {
            std::size_t a = text.find_first_not_of(" \t\r"), b = text.find_last_not_of(" \t\r");
            // Blank text has to be caught here, since substr throws when its start is npos.
            // Trimming \r as well lets text with Windows line ends match.
            return a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
        };
        if (lower(trim(item.substr(0, equals))) != "inquiry71") continue;
        std::string value = lower(trim(item.substr(equals + 1)));
        // Compared as text, so these four spellings of one are the only ones that count; any other
        // value, an empty one included, means false.
        announced = value == "1" || value == "0x01" || value == "0x1" || value == "01";
    }
    return announced;
}

// An explicit --format wins over the name, so --format png with -o page.tif writes PNG. Extensions
// match in any case, and an unknown one such as .jpg, or no output name at all, gives PNG.
FileFormat chosenFormat(const ToolOptions& options) {
    if (options.format) return *options.format;
    std::string name = lower(options.outputFile);
    auto endsWith = [&name](const char* suffix) {
        std::string s(suffix);
        // The length is checked first because the subtraction is unsigned and would wrap for a
        // name shorter than the suffix.
        return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
    };
    if (endsWith(".tif") || endsWith(".tiff")) return FileFormat::Tiff;
    // The three specific extensions all choose the same format; which of them was used is not
    // passed on.
    if (endsWith(".pnm") || endsWith(".pbm") || endsWith(".pgm") || endsWith(".ppm")) return FileFormat::Pnm;
    return FileFormat::Png;
}

// Fixed text, not generated from kOptions: an option added or changed in the table has to be
// entered here by hand, and so does a new default or exit code.
std::string helpText() {
    return R"(Usage: quillon-scan [options]
Scans a page through the QUILLON32 driver (on the emulated scanner) and writes an image file.

Output:
  -o, --output-file FILE   the image file (default: scan.png, or scan-2.png, ... when it exists)
      --format png|pnm|tiff
                           file format (default: from the file name's extension, else png)
      --png-level 0-9      PNG deflate level: 1 (default) is fast, 9 the smallest file
Scan:
      --mode Color|Gray|Lineart|Halftone
                           Color is three passes, one per channel (default: Gray, or Lineart
                           with --depth 1, Halftone with --halftone)
      --resolution DPI     one of the scanner's resolutions (default: its base resolution);
                           above what it scans itself the driver interpolates
      --depth 1|8|10|12|16 bits per sample; 10 and 12 where the scanner has them, stored in a
                           16-bit file scaled to the full range; 16 scans at the widest of them
      --raw-samples        store 10- and 12-bit samples unscaled
  -l, -t MM                left and top edge of the scan area, millimetres (default 0)
  -x, -y MM                width and height of the scan area, millimetres (default: the rest
                           of the bed)
      --halftone N|FILE    dither with built-in pattern N (0-11) or the square pattern in FILE
                           (n x n thresholds 0-255, n at most 15)
      --tone-table FILE    a tone table: 256, 1024 or 4096 numbers, or three such rows for
                           R, G, B
      --contrast V|R,G,B   per-channel adjustments, each one of the scanner's values
      --brightness V|R,G,B (see -A): one value for every channel, or one for each of red,
      --exposure V|R,G,B   green and blue in a colour scan
      --shadow, --midpoint, --highlight L|R,G,B
                           tone levels 0-255, likewise
Information:
  -L, --list               identify the scanner and stop
  -A, --capabilities       print what the scanner can do and stop
  -p, --progress           report progress also when stderr is not a terminal
  -q, --quiet              no progress and no summary line
  -h, --help               this text
Emulated scanner:
      --model 300|600|CODE the 300- or 600-dpi class, or an inquiry model code such as 0x57
      --document chart|FILE
                           the page on the glass: the built-in test chart (default), or a
                           PNG or PNM file
      --document-dpi DPI   resolution of a document file (default: its own)
      --time simulated|real
                           simulated time (default) runs at once; real time takes as long as
                           the scanner would
      --fault RULE         make the emulated scanner fail (repeatable; see docs/emulator.md)
      --trace FILE         write the command trace to FILE (- for stderr)
      --emulator TEXT      further emulator settings, key=value separated by ; or newlines
      --interrupt-after N  behave as if Ctrl-C came after N lines (for tests)

Exit codes:
  0    the image was written (or the information printed)
  2    bad command line, or a value the scanner does not offer
  3    the emulated scanner refused its settings
  4    the driver reported a failure (the message names its status and number),
       a scan of no pixels (a tiny area at a low resolution), or a colour scan too
       large for memory
  5    the image file could not be written
  130  interrupted (Ctrl-C); the scan was aborted and no file was left
)";
}

}  // namespace quillon::tool
