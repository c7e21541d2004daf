/*
 * Turns the command line into a ToolOptions and holds the rules for names and formats that depend
 * on it. parseCommandLine looks each argument up in the table kOptions, finds its value and passes
 * it to that row's handler, which checks it and writes it straight into the options. The other
 * functions work from the filled options: they choose the file format, check the extension against
 * the image, number batch files, and build the settings text for the emulator. Two of them,
 * batchName and formatDevice, also serve the handlers as trial runs, so that a bad pattern is
 * refused while the command line is read.
 */
#include "cli/options.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "platform/file_names.h"

namespace quillon::tool {

namespace {

// The detour through unsigned char is needed because tolower is undefined for negative values,
// which a plain char above 0x7F can be.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The first character must be a digit because strtoul itself skips blanks and accepts a sign,
// turning -1 into a huge number. Base 10 keeps 010 at ten, errno catches a number too large, and
// the end check refuses trailing text such as 12x.
bool parseUnsigned(const std::string& text, unsigned long& value) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

// Signs are allowed here, and the limit of 100000 either way makes the cast from long to int
// lossless. On failure the caller's value is left as it was.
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

// A length: millimetres, or a number with the unit mm, cm or in.
bool parseLength(const std::string& text, std::optional<double>& value) {
    // Starting with a digit or a point rules out signs, leading blanks and the words inf and nan,
    // all of which strtod would take.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.')) return false;
    errno = 0;
    char* end = nullptr;
    double parsed = std::strtod(text.c_str(), &end);
    // Whatever strtod did not consume is the unit, in any letter case. It must follow directly:
    // 8.5in is accepted, but "8.5 in" leaves a unit with a blank in front and is refused.
    std::string unit = lower(end);
    double scale = 1.0;
    if (unit == "cm")
        scale = 10.0;
    else if (unit == "in")
        scale = 25.4;
    else if (unit != "mm" && !unit.empty())
        return false;
    parsed *= scale;
    // The bound is tested after scaling, so it is 10000 mm in each unit: 8.5in becomes 215.9 and
    // passes, 1001cm becomes 10010 and does not.
    if (errno != 0 || !(parsed >= 0.0) || parsed > 10000.0) return false;
    value = parsed;
    return true;
}

// Goes through parseInt, so its limit of 100000 holds here too, whatever lower bound the caller
// passes; a batch count of 100001 is refused.
bool parseLong(const std::string& text, long& value, long least) {
    int parsed = 0;
    if (!parseInt(text, parsed) || parsed < least) return false;
    value = parsed;
    return true;
}

// Names come without the SIG prefix and in any letter case: TERM and term work, SIGTERM does not.
// On Windows just INT and TERM are known.
bool parseSignalName(const std::string& text, int& signal) {
    std::string name = lower(text);
    if (name == "int")
        signal = SIGINT;
    else if (name == "term")
        signal = SIGTERM;
#if !defined(_WIN32)
    else if (name == "hup")
        signal = SIGHUP;
    else if (name == "quit")
        signal = SIGQUIT;
    else if (name == "usr1")
        signal = SIGUSR1;
    else if (name == "usr2")
        signal = SIGUSR2;
#endif
    else
        return false;
    return true;
}

// Accepts one number for all channels or three for red, green and blue. 5 gives 5,5,5 with
// perChannel false; 5,0,-3 keeps the three with perChannel true, as does 5,5,5 written out. The
// result is stored at the very end, so a refused text leaves the earlier setting untouched.
bool parseChannels(const std::string& text, std::optional<ChannelSetting>& setting) {
    ChannelSetting parsed;
    std::size_t start = 0;
    int count = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // The count is tested before the part is parsed, since a fourth number would otherwise be
        // written past the end of the three values. An empty part, as in 5,,3 or a trailing comma,
        // fails in parseInt.
        if (count == 3 || !parseInt(part, parsed.values[count])) return false;
        ++count;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (count == 2) return false;
    if (count == 1) parsed.values = {parsed.values[0], parsed.values[0], parsed.values[0]};
    parsed.perChannel = count == 3;
    setting = parsed;
    return true;
}

using Handler = bool (*)(ToolOptions&, const std::string&);

// One row of the option table. parseCommandLine needs no knowledge of single options: the row says
// how the option is spelled, whether it takes a value and what to do with it.
struct OptionEntry {
    const char* longName;
    char shortName;  // 0: none
    // When this is false, a value joined to the option is an error and the handler gets an empty
    // string.
    bool takesValue;
    // Returns false for a value it does not accept; the parser then reports that the value is not
    // what expects says. Rows without a value have an empty expects, as their handlers always
    // return true.
    Handler handle;
    const char* expects;         // what a bad value should have been
    // With this set the next argument is never taken as the value. For --batch out%d.png the
    // pattern would count as a stray argument and be refused; it has to be --batch=out%d.png or
    // -bout%d.png.
    bool valueOptional = false;  // the value only after '=' (or joined to the short option)
};

// clang-format off
const OptionEntry kOptions[] = {
    {"output-file", 'o', true, [](ToolOptions& o, const std::string& v) { o.outputFile = v; return !v.empty(); }, "a file name, or - for standard output"},
    {"format", 0, true, [](ToolOptions& o, const std::string& v) {
        // Whether this build can write the format is not looked at here; chooseFormat does that
        // once the file name is known too.
        std::string f = lower(v);
        if (f == "png") o.format = FileFormat::Png;
        else if (f == "pnm") o.format = FileFormat::Pnm;
        else if (f == "tiff" || f == "tif") o.format = FileFormat::Tiff;
        else if (f == "jpeg" || f == "jpg") o.format = FileFormat::Jpeg;
        else if (f == "pdf") o.format = FileFormat::Pdf;
        else return false;
        return true; }, "png, pnm, tiff, jpeg or pdf"},
    {"png-level", 0, true, [](ToolOptions& o, const std::string& v) {
        unsigned long n; if (!parseUnsigned(v, n) || n > 9) return false;
        o.pngLevel = static_cast<int>(n); return true; }, "a deflate level 0-9"},
    {"icc-profile", 'i', true, [](ToolOptions& o, const std::string& v) { o.iccProfile = v; return !v.empty(); }, "an ICC profile file"},
    {"tiff-planar", 0, false, [](ToolOptions& o, const std::string&) { o.tiffPlanar = true; return true; }, ""},
    {"force-format", 0, false, [](ToolOptions& o, const std::string&) { o.forceFormat = true; return true; }, ""},
    {"jpeg-quality", 0, true, [](ToolOptions& o, const std::string& v) {
        long q; if (!parseLong(v, q, 1) || q > 100) return false;
        o.jpegQuality = static_cast<int>(q); return true; }, "a quality from 1 to 100"},
    {"batch", 'b', true, [](ToolOptions& o, const std::string& v) {
        // Numbering a page 1 as a trial finds a bad pattern before anything is scanned. The empty
        // pattern is let through: it stands for a batch with the default names.
        std::string name;
        if (!v.empty() && !batchName(v, 1, name)) return false;
        o.batch = v; return true; }, "a file name pattern with one %d", true},
    // Each of these means a batch, as in scanimage.
    {"batch-start", 0, true, [](ToolOptions& o, const std::string& v) {
        // value_or keeps a pattern from an earlier --batch and otherwise turns batch mode on with
        // the empty one. A later --batch=PATTERN replaces that, so the options may come in either
        // order.
        o.batch = o.batch.value_or(""); return parseLong(v, o.batchStart, 0); }, "a page number"},
    {"batch-count", 0, true, [](ToolOptions& o, const std::string& v) {
        long n; if (!parseLong(v, n, 1)) return false;
        o.batch = o.batch.value_or(""); o.batchCount = n; return true; }, "a number of pages"},
    // Negative for the backs of a stack turned over: 10, 8, 6, ...
    {"batch-increment", 0, true, [](ToolOptions& o, const std::string& v) {
        // The lower bound is the one parseInt has anyway, so negative steps pass. Zero would give
        // each page the same number, hence the same file name.
        long n; if (!parseLong(v, n, -100000) || n == 0) return false;
        o.batch = o.batch.value_or(""); o.batchIncrement = n; return true; }, "a step of page numbers other than 0"},
    {"batch-prompt", 0, false, [](ToolOptions& o, const std::string&) {
        o.batch = o.batch.value_or(""); o.batchPrompt = true; return true; }, ""},
    {"batch-print", 0, false, [](ToolOptions& o, const std::string&) {
        o.batch = o.batch.value_or(""); o.batchPrint = true; return true; }, ""},
    {"mode", 0, true, [](ToolOptions& o, const std::string& v) {
        std::string m = lower(v);
        if (m == "color" || m == "colour") o.mode = ScanMode::Color;
        else if (m == "gray" || m == "grey") o.mode = ScanMode::Gray;
        else if (m == "lineart") o.mode = ScanMode::Lineart;
        else if (m == "halftone") o.mode = ScanMode::Halftone;
        else return false;
        return true; }, "Color, Gray, Lineart or Halftone"},
    {"resolution", 0, true, [](ToolOptions& o, const std::string& v) {
        // "300dpi", as scanimage takes it.
        std::string digits = lower(v);
        // Text must remain in front of the suffix: 300dpi becomes 300, while dpi alone is kept
        // whole and then fails as it has no digit.
        if (digits.size() > 3 && digits.compare(digits.size() - 3, 3, "dpi") == 0) digits.resize(digits.size() - 3);
        // 65535 is the most that 16 bits hold; 0 is refused as no resolution at all.
        unsigned long n; if (!parseUnsigned(digits, n) || n == 0 || n > 65535) return false;
        o.resolution = static_cast<unsigned>(n); return true; }, "a number of dots per inch"},
    {"depth", 0, true, [](ToolOptions& o, const std::string& v) {
        // A coarse bound, not the list in the message: 9 gets past this point, so code that reads
        // the depth must not take it for one of the named values.
        unsigned long n; if (!parseUnsigned(v, n) || n > 64) return false;
        o.depth = static_cast<unsigned>(n); return true; }, "1, 8, 10, 12 or 16"},
    {"raw-samples", 0, false, [](ToolOptions& o, const std::string&) { o.rawSamples = true; return true; }, ""},
    {"left", 'l', true, [](ToolOptions& o, const std::string& v) { return parseLength(v, o.left); }, "a length: millimetres, or with mm, cm or in"},
    {"top", 't', true, [](ToolOptions& o, const std::string& v) { return parseLength(v, o.top); }, "a length: millimetres, or with mm, cm or in"},
    {"width", 'x', true, [](ToolOptions& o, const std::string& v) { return parseLength(v, o.width); }, "a length: millimetres, or with mm, cm or in"},
    {"height", 'y', true, [](ToolOptions& o, const std::string& v) { return parseLength(v, o.height); }, "a length: millimetres, or with mm, cm or in"},
    {"paper", 0, true, [](ToolOptions& o, const std::string& v) {
        // Kept in lower case, so later comparisons must be with a4, letter and legal.
        std::string p = lower(v);
        if (p != "a4" && p != "letter" && p != "legal") return false;
        o.paper = p; return true; }, "A4, Letter or Legal"},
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
    {"version", 'V', false, [](ToolOptions& o, const std::string&) { o.version = true; return true; }, ""},
    {"device-name", 'd', true, [](ToolOptions& o, const std::string& v) { o.deviceName = v; return !v.empty(); }, "a device name from -L"},
    {"list", 'L', false, [](ToolOptions& o, const std::string&) { o.listScanner = true; return true; }, ""},
    {"list-devices", 0, false, [](ToolOptions& o, const std::string&) { o.listScanner = true; return true; }, ""},
    {"formatted-device-list", 'f', true, [](ToolOptions& o, const std::string& v) {
        // A trial run with an empty device: the text it builds is dropped, and just the verdict on
        // the % codes counts.
        std::string shown;
        if (!formatDevice(v, {}, 0, shown)) return false;
        o.deviceFormat = v; return true; }, "a format of %d, %v, %m, %t, %i, %n and %%"},
    // Accepted for scanimage's scripts: the tool sizes its reads to the scan itself.
    {"buffer-size", 'B', true, [](ToolOptions&, const std::string& v) {
        // The size is checked but stored nowhere. Empty text has to pass, since that is what the
        // parser hands over when -B stands without a value.
        unsigned long n; return v.empty() || (parseUnsigned(v, n) && n > 0 && n <= 1048576); }, "a size in KiB", true},
    {"capabilities", 'A', false, [](ToolOptions& o, const std::string&) { o.capabilities = true; return true; }, ""},
    {"all-options", 0, false, [](ToolOptions& o, const std::string&) { o.capabilities = true; return true; }, ""},
    {"json", 0, false, [](ToolOptions& o, const std::string&) { o.json = true; return true; }, ""},
    {"dont-scan", 'n', false, [](ToolOptions& o, const std::string&) { o.dontScan = true; return true; }, ""},
    {"test", 'T', false, [](ToolOptions& o, const std::string&) { o.selfTest = true; return true; }, ""},
    {"verbose", 'v', false, [](ToolOptions& o, const std::string&) { o.verbose = true; return true; }, ""},
    {"interrupt-after", 0, true, [](ToolOptions& o, const std::string& v) {
        std::string count = v;
        std::size_t colon = v.find(':');
        // A repeated --interrupt-after replaces the earlier signals and does not add to them.
        o.interruptSignals.clear();
        if (colon != std::string::npos) {
            std::string names = v.substr(colon + 1);
            // For 100:INT,TERM the names are INT,TERM: the first round takes positions 0 to 3, the
            // second 4 to 8, and the next start, 9, ends the loop. Running while the start equals
            // the length lets an empty last name be seen and refused, as in 100: or 100:INT,.
            for (std::size_t at = 0; at <= names.size();) {
                std::size_t comma = std::min(names.find(',', at), names.size());
                int signal = 0;
                if (!parseSignalName(names.substr(at, comma - at), signal)) return false;
                o.interruptSignals.push_back(signal);
                at = comma + 1;
            }
            // Cuts the signals off, so that 100:INT,TERM leaves 100 to be parsed as the line
            // count.
            count.resize(colon);
        }
        unsigned long n; if (!parseUnsigned(count, n)) return false;
        o.interruptAfterLines = n; return true; }, "a number of lines, optionally :SIGNAL[,SIGNAL...] (INT, TERM, HUP, QUIT, USR1, USR2)"},
    {"model", 0, true, [](ToolOptions& o, const std::string& v) { o.model = v; return !v.empty(); }, "300, 600 or a model code"},
    {"document", 0, true, [](ToolOptions& o, const std::string& v) { o.documents.push_back(v); return !v.empty(); }, "chart or a PNG or PNM file"},
    {"document-dpi", 0, true, [](ToolOptions& o, const std::string& v) {
        // The same range as for --resolution, but without the dpi suffix.
        unsigned long n; if (!parseUnsigned(v, n) || n == 0 || n > 65535) return false;
        o.documentDpi = static_cast<unsigned>(n); return true; }, "a number of dots per inch"},
    {"time", 0, true, [](ToolOptions& o, const std::string& v) {
        std::string t = lower(v);
        if (t != "simulated" && t != "real") return false;
        o.time = t; return true; }, "simulated or real"},
    {"trace", 0, true, [](ToolOptions& o, const std::string& v) { o.trace = v; return !v.empty(); }, "a file, or - for stderr"},
    {"fault", 0, true, [](ToolOptions& o, const std::string& v) { o.faults.push_back(v); return !v.empty(); }, "a fault description"},
    {"emulator", 0, true, [](ToolOptions& o, const std::string& v) { o.emulatorText.push_back(v); return true; }, "emulator settings"},
};
// clang-format on

// The option of that name, or of which it is the start of just one name.
const OptionEntry* findLong(const std::string& name, std::string& error) {
    // Rows whose name starts with the given text are counted, and the text is good if there is
    // just one: --res finds resolution, while --batch-p fits both batch-prompt and batch-print and
    // is refused with both listed. A new row can therefore make a short form ambiguous that used
    // to work.
    const OptionEntry* found = nullptr;
    int matches = 0;
    std::string candidates;
    for (const OptionEntry& entry : kOptions) {
        std::string longName = entry.longName;
        // A full name wins at once, even where it begins other names; without this --batch, --list
        // and --document would be ambiguous with batch-start, list-devices and document-dpi.
        if (name == longName) return &entry;
        // A given text longer than the row's name cannot match either, as compare then sees fewer
        // characters on the row's side.
        if (longName.compare(0, name.size(), name) != 0) continue;
        candidates += (candidates.empty() ? "--" : ", --") + longName;
        found = &entry;
        ++matches;
    }
    if (matches == 1) return found;
    error = matches == 0 ? "unknown option --" + name + " (see --help)"
                         : "option --" + name + " is ambiguous: " + candidates;
    return nullptr;
}

// The first row with the letter wins, so a letter used twice in the table would leave the later
// row out of reach. The zero of rows without a short name is no letter and never matches.
const OptionEntry* findShort(char name) {
    for (const OptionEntry& entry : kOptions)
        if (entry.shortName != 0 && entry.shortName == name) return &entry;
    return nullptr;
}

// Messages name the option by its full table name, so a bad value after --res is reported for
// --resolution. The short form needs a row that has a letter.
std::string displayName(const OptionEntry& entry, bool asShort) {
    return asShort ? std::string("-") + entry.shortName : std::string("--") + entry.longName;
}

}  // namespace

// The spelling shown in reports; --mode accepts the same words in any letter case. Halftone leaves
// the switch and is returned below it, so that each path returns a name.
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
    return "Halftone";
}

// Stops at the first error, with a message in error; the options may then be partly filled and
// should not be used. For most options given twice the last value holds, while --document, --fault
// and --emulator collect theirs in order.
bool parseCommandLine(int argc, const char* const* argv, ToolOptions& options, std::string& error) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Just the first -- ends the options. Whatever follows it, a second -- included, reaches
        // the error below, since the tool takes no plain arguments.
        if (arg == "--" && !optionsEnded) {
            optionsEnded = true;
            continue;
        }
        const OptionEntry* entry = nullptr;
        bool asShort = false;
        // Empty means no value was given, which differs from an empty value: --output-file= has
        // one, and the handler refuses it, whereas a bare --output-file goes on to take the next
        // argument.
        std::optional<std::string> value;
        if (optionsEnded) {
            error =
                "unexpected argument '" + arg + "' after -- (the tool takes no file arguments; see --help)";
            return false;
        } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            std::string name = arg.substr(2);
            // Splitting at the first = leaves later ones in the value: --emulator=time=real gives
            // the name emulator and the value time=real.
            std::size_t equals = name.find('=');
            if (equals != std::string::npos) {
                value = name.substr(equals + 1);
                name.resize(equals);
            }
            entry = findLong(name, error);
            if (entry == nullptr) return false;
        } else if (arg.size() >= 2 && arg[0] == '-' && arg[1] != '-') {
            // One letter, then everything after it is the value: -l10mm passes 10mm. Flags can
            // therefore not be bundled, and -pq is refused because -p takes no value.
            entry = findShort(arg[1]);
            asShort = true;
            if (entry == nullptr) {
                error = "unknown option " + arg.substr(0, 2) + " (see --help)";
                return false;
            }
            if (arg.size() > 2) {
                if (!entry->takesValue) {
                    error = "option -" + std::string(1, arg[1]) + " takes no value";
                    return false;
                }
                value = arg.substr(2);
            }
        } else {
            // Reached by plain words and by a lone -; the - of "-o -" never comes here, as it is
            // consumed below as the value of -o.
            error = "unexpected argument '" + arg + "' (options begin with - or --; see --help)";
            return false;
        }

        // Catches long flags written with a value, such as --json=1; the short ones were refused
        // above.
        if (!entry->takesValue && value) {
            error = "option " + displayName(*entry, asShort) + " takes no value";
            return false;
        }
        // Must come before the next test: with the value filled in, an option such as --batch is
        // not given the following argument.
        if (entry->valueOptional && !value) value = "";
        if (entry->takesValue && !value) {
            if (i + 1 >= argc) {
                error = "option " + displayName(*entry, asShort) + " needs a value: " + entry->expects;
                return false;
            }
            // The next argument is taken whatever it looks like, which lets "-o -" and "--contrast
            // -5" work. It also means that "-o -p" names a file -p and does not turn on progress.
            // Advancing i keeps the value from being read again as an option.
            value = argv[++i];
        }
        if (!entry->handle(options, value.value_or(""))) {
            error = "option " + displayName(*entry, asShort) + ": '" + value.value_or("") + "' is not " +
                    entry->expects;
            return false;
        }
    }
    // Checked after the loop, so --json may stand before or after -A.
    if (options.json && !options.capabilities) {
        error = "--json goes with -A: it prints the options as JSON instead of scanning";
        return false;
    }
    // Several pages on the glass are a batch, never pages silently left out.
    if (options.documents.size() > 1 && !options.batch) options.batch = "";
    return true;
}

// Fills the codes of a device format in: "%i: %m" with index 0 and the model X gives "0: X". No
// line end is added; the format has to ask for it with %n. On an unknown code the result is false
// and text holds what was built up to there.
bool formatDevice(const std::string& format, const DeviceEntry& device, std::size_t index,
                  std::string& text) {
    text.clear();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            text += format[i];
            continue;
        }
        // Steps over the code letter as well, so %%d gives %d as plain text. A % at the very end
        // becomes a zero code, which falls to the default and is refused.
        char code = i + 1 < format.size() ? format[++i] : '\0';
        switch (code) {
            case 'd':
                text += device.name;
                break;
            case 'v':
                text += device.vendor;
                break;
            case 'm':
                text += device.model;
                break;
            case 't':
                text += device.type;
                break;
            case 'i':
                text += std::to_string(index);
                break;
            case 'n':
                text += '\n';
                break;
            case '%':
                text += '%';
                break;
            default:
                return false;
        }
    }
    return true;
}

// Builds the emulator's settings as key=value lines, with a line break between them and none at
// the end. Without any emulator options the text is just time=simulated. page counts from 0 and
// chooses the document, so the text has to be built anew for each page of a batch with several
// documents.
std::string emulatorSettings(const ToolOptions& options, std::size_t page) {
    std::string text;
    auto add = [&text](const std::string& key, const std::string& value) {
        if (!text.empty()) text += '\n';
        text += key + "=" + value;
    };
    add("time", options.time.value_or("simulated"));
    if (options.model) add("model", *options.model);
    // Pages past the last document stay on the last one: with two documents, page 5 gets index 1.
    // The test for an empty list comes first because size() - 1 would wrap round to a huge number.
    if (!options.documents.empty())
        add("document", options.documents[std::min(page, options.documents.size() - 1)]);
    if (options.documentDpi) add("document-dpi", std::to_string(*options.documentDpi));
    if (options.trace) add("trace", *options.trace);
    // The key is repeated, one line per fault, in the order of the command line.
    for (const std::string& fault : options.faults) add("fault", fault);
    // Raw text goes in unchanged and after the named options, so it may hold several settings of
    // its own. Empty text is skipped, or it would leave a blank line.
    for (const std::string& raw : options.emulatorText) {
        if (raw.empty()) continue;
        if (!text.empty()) text += '\n';
        text += raw;
    }
    return text;
}

namespace {

// A file name ending and the format it stands for. Suffixes must be in lower case and include the
// point, as extensionOf returns them.
struct Extension {
    const char* suffix;
    FileFormat format;
};
// Several endings may share a format, and the messages list them in this order.
constexpr Extension kExtensions[] = {
    {".png", FileFormat::Png}, {".tif", FileFormat::Tiff}, {".tiff", FileFormat::Tiff},
    {".pnm", FileFormat::Pnm}, {".pbm", FileFormat::Pnm},  {".pgm", FileFormat::Pnm},
    {".ppm", FileFormat::Pnm}, {".jpg", FileFormat::Jpeg}, {".jpeg", FileFormat::Jpeg},
    {".pdf", FileFormat::Pdf},
};

// The ending in lower case with its point: scan.PNG gives .png, and scan gives nothing. The name -
// means standard output and has no ending.
std::string extensionOf(const std::string& name) {
    if (name == "-") return "";
    return lower(host::fileName(host::filePath(name).extension()));
}

// Leaves out formats this build cannot write, so that a message never suggests a name that would
// be refused next.
std::string extensionList() {
    std::string text;
    for (const Extension& e : kExtensions) {
        if (!formatAvailable(e.format)) continue;
        text += (text.empty() ? "" : ", ") + std::string(e.suffix);
    }
    return text;
}

}  // namespace

// Settles the file format from --format and the file name, and refuses names that would mislead
// about the content. For scan.tif without --format the result is TIFF; with --format png it is an
// error unless --force-format is given. The format is meaningful just when the result is true.
bool chooseFormat(const ToolOptions& options, const std::string& name, FileFormat& format,
                  std::string& error) {
    std::string extension = extensionOf(name);
    std::optional<FileFormat> named;
    for (const Extension& e : kExtensions)
        if (extension == e.suffix) named = e.format;
    // A name without an ending passes, but an unknown ending needs both --format and
    // --force-format: forcing alone would not say which format to write.
    if (!extension.empty() && !named && !(options.format && options.forceFormat)) {
        error = "cannot write " + extension + " files (" + name + "): the name must end in one of " +
                extensionList() + ", or give --format with --force-format";
        return false;
    }
    // Formats are compared, not endings, so --format tiff agrees with both .tif and .tiff.
    if (options.format && named && *options.format != *named && !options.forceFormat) {
        error = std::string("--format ") + formatName(*options.format) + " contradicts the name " + name +
                " (a " + formatName(*named) + " name): change one, or add --force-format";
        return false;
    }
    // The option comes before the name's ending. With neither, standard output gets PNM and a file
    // gets PNG.
    format = options.format ? *options.format
             : named        ? *named
             : name == "-"  ? FileFormat::Pnm
                            : FileFormat::Png;
    // Tested on the final choice, so it covers a format from --format and one from the ending
    // alike.
    if (!formatAvailable(format)) {
        error = std::string("this build cannot write ") + formatName(format) +
                " (it has no JPEG library); it writes " + extensionList();
        return false;
    }
    return true;
}

// Checks the PNM endings that promise a kind of image, which takes the scan's mode and not just
// the file name. A grey scan may go to scan.pgm or scan.pnm but not to scan.ppm; endings of other
// formats pass untouched.
bool extensionFitsImage(const ToolOptions& options, const std::string& name, bool colour, bool bilevel,
                        std::string& error) {
    if (options.forceFormat) return true;
    std::string extension = extensionOf(name);
    // Bi-level is asked first, so it decides whatever the colour flag says.
    const char* right = bilevel ? ".pbm" : colour ? ".ppm" : ".pgm";
    if ((extension == ".pbm" || extension == ".pgm" || extension == ".ppm") && extension != right) {
        error = name + ": a " +
                std::string(bilevel  ? "bi-level"
                            : colour ? "colour"
                                     : "grey") +
                " scan is written as " + right + " or .pnm, not " + extension + " (or add --force-format)";
        return false;
    }
    return true;
}

// Puts a page number in place of the pattern's %d. For page%03d.png and 7, percent is 4 and end
// stops at the d at 7; the format becomes %03ld, the digits 007, and the name page007.png. If the
// pattern is refused, name stays as it was.
bool batchName(const std::string& pattern, long number, std::string& name) {
    std::size_t percent = pattern.find('%');
    if (percent == std::string::npos) return false;
    std::size_t end = percent + 1;
    while (end < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[end]))) ++end;
    // After the % come at most two digits and then a d; the distance of 3 counts the % itself.
    // Flags such as - or + and other conversions are refused, so the format handed to snprintf has
    // just the one conversion for its one number.
    if (end >= pattern.size() || pattern[end] != 'd' || end - percent > 3) return false;
    // A second % is refused, even as %%, because the rest of the pattern is copied as it stands
    // and never formatted.
    if (pattern.find('%', end) != std::string::npos) return false;
    // The d is replaced by ld because the number is a long; a plain %d would read the argument
    // with the wrong type.
    std::string spec = pattern.substr(percent, end - percent) + "ld";
    char digits[64];
    std::snprintf(digits, sizeof digits, spec.c_str(), number);
    name = pattern.substr(0, percent) + digits + pattern.substr(end + 1);
    return true;
}

// A raw string, printed with exactly these line breaks and columns. Nothing ties it to kOptions,
// so an option, a range or a default changed elsewhere has to be changed here by hand.
std::string helpText() {
    return R"(Usage: quillon-scan [options]
Scans a page through the QUILLON32 driver (on the emulated scanner) and writes an image file.

Output:
  -o, --output-file FILE   the image file; - is standard output. Default: standard output
                           (as PNM) when it is no terminal, else scan.png, or scan-2.png, ...
                           when that exists. A symlink is followed; a device or FIFO is
                           written straight; a file is replaced only once the new one is
                           complete, keeping its mode and owner
      --format png|pnm|tiff|jpeg|pdf
                           file format (default: from the file name's extension, else png);
                           a name whose extension says another format is refused
      --force-format       write --format whatever the name's extension says
      --png-level 0-9      PNG deflate level: 1 (default) is fast, 9 the smallest file
      --tiff-planar        colour TIFF as three planes, written as the passes come (the
                           scan then holds no channel in memory)
      --jpeg-quality Q     1 to 100 (default 90); JPEG holds 8-bit grey or RGB
  -i, --icc-profile FILE   embed the ICC profile FILE (GRAY for grey and bi-level scans, RGB
                           for colour) in the image: PNG, TIFF, JPEG and PDF; PNM has none
Several pages (each --document in turn is the next page on the glass; any of these, or
several --document, make a batch, and every page's file is tried before the first scan):
  -b, --batch[=PATTERN]    scan pages into PATTERN with %d for the page number (default
                           out%d.png, or out%d with the --format's extension); a PDF batch
                           is one file of all pages (-o, or the pattern's first name)
      --batch-start N      the first page number (default 1)
      --batch-count N      pages to scan (default: one per --document, at least one)
      --batch-increment N  step of page numbers (default 1; negative for manual duplex)
      --batch-prompt       wait for Enter before each page (end of input ends the batch)
      --batch-print        print each file's name on standard output once it is written
Scan:
      --mode Color|Gray|Lineart|Halftone
                           Color is three passes, one per channel (default: Gray, or Lineart
                           with --depth 1, Halftone with --halftone)
      --resolution DPI     (300 or 300dpi) one of the scanner's resolutions (default: its base resolution);
                           above what it scans itself the driver interpolates. The file
                           records the resolution the pixels really have (100 gives 99)
      --depth 1|8|10|12|16 bits per sample; 10 and 12 where the scanner has them, stored in a
                           16-bit file scaled to the full range; 16 scans at the widest of them
      --raw-samples        store 10- and 12-bit samples unscaled
  -l, -t LENGTH            left and top edge of the scan area (default 0)
  -x, -y LENGTH            width and height of the scan area (default: the rest of the bed)
                           A LENGTH is millimetres, or a number with mm, cm or in (8.5in,
                           21cm); an area past the bed is refused, saying what fits
      --paper A4|Letter|Legal
                           the area of that paper (for -x and -y not given), clipped to the
                           bed with a message
      --halftone N|FILE    dither with built-in pattern N (0-11) or the square pattern in FILE
                           (n x n thresholds 0-255, n at most 15)
      --tone-table FILE    a tone table: 256, 1024 or 4096 numbers, or three such rows for
                           R, G, B
      --contrast V|R,G,B   per-channel adjustments, each one of the scanner's values
      --brightness V|R,G,B (see -A): one value for every channel, or one for each of red,
      --exposure V|R,G,B   green and blue in a colour scan
      --shadow, --midpoint, --highlight L|R,G,B
                           tone levels 0-255, likewise; the shadow below the highlight
Information:
  -d, --device-name NAME   the scanner to use, by the name -L shows (default: the first)
  -L, --list, --list-devices
                           list the scanners, identify the one in use, and stop
  -f, --formatted-device-list FORMAT
                           each scanner in FORMAT (%d name, %v vendor, %m model, %t type,
                           %i index, %n newline, %%), and stop
  -A, --capabilities, --all-options
                           the scanner's report and each option with its allowed and current
                           values (the options given change the current ones), and stop
      --json               with -A: the same as JSON
  -n, --dont-scan          set up and check everything, then stop without scanning
  -T, --test               a small scan of each mode, into no file; exit 4 if one fails
  -v, --verbose            say what is sent to the emulator and what was identified
  -p, --progress           report progress also when stderr is not a terminal
  -q, --quiet              no progress and no summary line
  -V, --version            the version
  -h, --help               this text
  -B, --buffer-size[=KiB]  accepted for scanimage's scripts; reads are sized to the scan
A long option may be shortened where that names one alone; -- ends the options.
Emulated scanner:
      --model 300|600|CODE the 300- or 600-dpi class, or an inquiry model code such as 0x57
      --document chart|FILE
                           the page on the glass: the built-in test chart (default), or a
                           PNG or PNM file; repeat it for the pages of a batch
      --document-dpi DPI   resolution of a document file (default: its own)
      --time simulated|real
                           simulated time (default) runs at once; real time takes as long as
                           the scanner would
      --fault RULE         make the emulated scanner fail (repeatable; see docs/emulator.md)
      --trace FILE         write the command trace to FILE (- for stderr)
      --emulator TEXT      further emulator settings, key=value separated by ; or newlines
      --interrupt-after N[:SIGNAL[,SIGNAL...]]
                           behave as if those signals (INT, TERM, HUP, QUIT, USR1, USR2; Ctrl-C
                           when none is named) came in turn after N lines (for tests)

Checks that need no scanner (the output file, the format, files, tone levels) come before
the scanner is started; those against its offer come once it has been identified.

Exit codes:
  0    the image was written (or the information printed)
  2    bad command line, or a value the scanner does not offer
  3    the emulated scanner refused its settings (a bad document file among them)
  4    the driver reported a failure (the message names its status and number),
       a scan of no pixels (a tiny area at a low resolution), or a colour scan too
       large for memory; with -T, a mode whose test scan failed
  5    the image file (or the information on standard output) could not be written
  70   an unexpected failure inside the tool (the message says what)
  130  interrupted by Ctrl-C (SIGINT); 143 by SIGTERM, 129 by SIGHUP, 131 by SIGQUIT,
       138 and 140 by SIGUSR1 and SIGUSR2: the scan was aborted and no file was left
)";
}

// QUILLON_VERSION comes from the build and must expand to a string literal; a build that does not
// define it reports unknown.
std::string versionText() {
#if defined(QUILLON_VERSION)
    const char* version = QUILLON_VERSION;
#else
    const char* version = "unknown";
#endif
    return std::string("quillon-scan ") + version + "\n";
}

}  // namespace quillon::tool
