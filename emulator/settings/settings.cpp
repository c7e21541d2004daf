/*
 * Reads key=value settings text into optional fields and merges what was given over the defaults
 * of the model. apply splits a text into items and works on a copy of the object, so a refused
 * item leaves the settings as they were; applyItem checks one value by its key and stores it.
 * resolve changes nothing: it derives identity and optics from the model code and class first,
 * then lays the given fields over them.
 */
#include "settings.h"

#include "protocol/text_util.h"

namespace talvex {

namespace {

// The order is shared with inquiry_ and with the pointer array in resolve: index 3 is byte 65 in
// all three, so they must change together.
constexpr int kInquiryBytes[7] = {57, 58, 63, 65, 66, 67, 71};

bool refuse(std::string& error, std::string_view key, std::string_view value, const char* expected) {
    error = "setting '" + excerpt(key) + "': expected " + expected + ", got '" + excerpt(value) + "'";
    return false;
}

// Accepts an empty text; a caller that needs content tests for it itself.
bool printable(std::string_view text, std::size_t maxLength) {
    if (text.size() > maxLength) return false;
    for (char ch : text)
        if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7E) return false;
    return true;
}

}  // namespace

bool Settings::apply(std::string_view text, std::string& error) {
    // The copy holds the fault rules as well, so fault=none followed by a bad item loses no
    // earlier rule.
    Settings next = *this;
    std::size_t pos = 0;
    // After the last item pos is size + 1, which ends the loop: for a=1;b=2 it goes 0, 4, 8. An
    // empty text makes one empty item and succeeds.
    while (pos <= text.size()) {
        std::size_t end = text.find_first_of(";\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view item = text.substr(pos, end - pos);
        pos = end + 1;
        // A comment runs to the end of its line, across ';'.
        if (auto hash = item.find('#'); hash != std::string_view::npos) {
            // In "a=1 # x; y" the item ends at the ';', so a=1 is kept and pos must jump past the
            // end of the line. An item that ended at a newline needs no jump. A # inside a value,
            // such as a path, starts a comment too.
            item = item.substr(0, hash);
            if (end < text.size() && text[end] == ';') {
                std::size_t lineEnd = text.find('\n', end);
                pos = lineEnd == std::string_view::npos ? text.size() + 1 : lineEnd + 1;
            }
        }
        item = trim(item);
        if (item.empty()) continue;
        // Split at the first '=', so a value may itself contain one, as a fault rule with result=N
        // does.
        auto eq = item.find('=');
        if (eq == std::string_view::npos) {
            error = "setting '" + excerpt(item) + "': expected key=value";
            return false;
        }
        std::string key = lower(trim(item.substr(0, eq)));
        if (!next.applyItem(key, trim(item.substr(eq + 1)), error)) return false;
    }
    *this = std::move(next);
    return true;
}

// Runs on the copy made by apply and expects a lower-cased key and a trimmed value. A field is
// written only once its value has passed. A key given again replaces the earlier value, except
// fault, whose rules add up.
bool Settings::applyItem(std::string_view key, std::string_view value, std::string& error) {
    std::uint64_t n = 0;
    auto byteValue = [&](std::optional<std::uint8_t>& field) {
        if (!parseUnsigned(value, 0xFF, n))
            return refuse(error, key, value, "a byte value (0 to 255 or 0x00 to 0xFF)");
        field = static_cast<std::uint8_t>(n);
        return true;
    };
    auto milliseconds = [&](std::optional<std::uint32_t>& field, const char* expected) {
        // The cap lies below 4294967295, so the cast to 32 bits loses nothing. line-us goes
        // through here as well, with microseconds as its unit.
        if (!parseUnsigned(value, 3600000000u, n)) return refuse(error, key, value, expected);
        field = static_cast<std::uint32_t>(n);
        return true;
    };

    if (key == "model") {
        // The two class names come before the number and cannot clash with a code, as both exceed
        // 0xFF. Any other byte is stored, known to classOfModel or not; 87 means the same as 0x57.
        if (value == "300")
            modelCode_ = 0x50;
        else if (value == "600")
            modelCode_ = 0x57;
        else if (parseUnsigned(value, 0xFF, n))
            modelCode_ = static_cast<std::uint8_t>(n);
        else
            return refuse(error, key, value, "300, 600 or a model code such as 0x57");
        return true;
    }
    if (key == "class") {
        if (value == "300")
            deviceClass_ = 300;
        else if (value == "600")
            deviceClass_ = 600;
        else
            return refuse(error, key, value, "300 or 600");
        return true;
    }
    if (key == "revision") {
        // Vendor and product may be set to nothing and then show as blanks in the inquiry data; a
        // revision needs at least one character.
        if (value.empty() || !printable(value, 4))
            return refuse(error, key, value, "up to four characters such as 1.00");
        revision_ = std::string(value);
        return true;
    }
    if (key == "vendor" || key == "product") {
        // The widths of the inquiry fields; putText would silently cut a longer text.
        const std::size_t width = key == "vendor" ? 8 : 16;
        if (!printable(value, width))
            return refuse(error, key, value, key == "vendor" ? "up to 8 characters" : "up to 16 characters");
        (key == "vendor" ? vendor_ : product_) = std::string(value);
        return true;
    }
    if (key == "device-type") return byteValue(deviceType_);
    for (int i = 0; i < 7; ++i)
        if (key == "inquiry" + std::to_string(kInquiryBytes[i])) return byteValue(inquiry_[i]);
    if (key == "document") {
        if (value.empty()) return refuse(error, key, value, "'chart' or the path of a PNG or PNM file");
        // Any spelling of chart becomes the lower-case word, while a path keeps its case.
        document_ = lower(value) == "chart" ? std::string("chart") : std::string(value);
        return true;
    }
    if (key == "document-dpi") {
        double dpi = 0;
        if (!parsePositiveNumber(value, dpi) || dpi < 1 || dpi > 20000)
            return refuse(error, key, value, "a resolution in dots per inch from 1 to 20000");
        documentDpi_ = dpi;
        return true;
    }
    if (key == "time") {
        std::string v = lower(value);
        if (v == "simulated")
            time_ = TimeMode::simulated;
        else if (v == "real")
            time_ = TimeMode::real;
        else
            return refuse(error, key, value, "'simulated' or 'real'");
        return true;
    }
    if (key == "warmup-ms") return milliseconds(warmupMs_, "a number of milliseconds");
    if (key == "data-ready-ms") return milliseconds(dataReadyMs_, "a number of milliseconds");
    if (key == "line-us") return milliseconds(lineUs_, "a number of microseconds per line");
    if (key == "clock-start-ms") {
        if (!parseUnsigned(value, 0xFFFFFFFFu, n))
            return refuse(error, key, value, "a tick count from 0 to 4294967295");
        clockStartMs_ = static_cast<std::uint32_t>(n);
        return true;
    }
    if (key == "warmup-answer") {
        std::string v = lower(value);
        if (v == "busy")
            warmupAnswer_ = WarmupAnswer::busy;
        else if (v == "not-ready")
            warmupAnswer_ = WarmupAnswer::notReady;
        else
            return refuse(error, key, value, "'busy' or 'not-ready'");
        return true;
    }
    if (key == "trace") {
        std::string v = lower(value);
        // Off is stored as an empty text rather than left unset, so that it replaces a path given
        // earlier.
        trace_ = (v == "off" || v == "none") ? std::string() : std::string(value);
        return true;
    }
    if (key == "fault") {
        if (lower(value) == "none") {
            faults_.clear();
            return true;
        }
        FaultRule rule;
        if (!parseFault(value, rule, error)) return false;
        // Rules keep the order in which they were given, across several texts, until fault=none
        // clears them.
        faults_.push_back(std::move(rule));
        return true;
    }
    error = "unknown setting '" + excerpt(key) + "'";
    return false;
}

Configuration Settings::resolve() const {
    Configuration c;
    const std::uint8_t code = modelCode_.value_or(0x50);
    // A given class wins over the one the code implies. Code 0x99 without a class gets 0 from
    // classOfModel and ends as 300, while the identity still reports 0x99.
    int deviceClass = deviceClass_.value_or(classOfModel(code));
    if (deviceClass == 0) deviceClass = 300;
    c.identity = defaultIdentity(code, deviceClass);
    c.optics = opticsOfClass(deviceClass);
    if (revision_) c.identity.revision = *revision_;
    if (vendor_) c.identity.vendor = *vendor_;
    if (product_) c.identity.product = *product_;
    if (deviceType_) c.identity.deviceType = *deviceType_;
    std::uint8_t* bytes[7] = {&c.identity.byte57, &c.identity.byte58, &c.identity.byte63, &c.identity.byte65,
                              &c.identity.byte66, &c.identity.byte67, &c.identity.byte71};
    // An optional tells a given 0 from no setting at all: inquiry57=0 clears the byte, while
    // leaving the key out keeps the model's default.
    for (int i = 0; i < 7; ++i)
        if (inquiry_[i]) *bytes[i] = *inquiry_[i];
    if (document_) c.document = *document_;
    if (documentDpi_) c.documentDpi = *documentDpi_;
    if (time_) c.time = *time_;
    if (warmupMs_) c.warmupMs = *warmupMs_;
    if (warmupAnswer_) c.warmupAnswer = *warmupAnswer_;
    if (dataReadyMs_) c.dataReadyMs = *dataReadyMs_;
    if (lineUs_) c.lineUs = *lineUs_;
    if (clockStartMs_) c.clockStartMs = *clockStartMs_;
    if (trace_) c.trace = *trace_;
    c.faults = faults_;
    return c;
}

const char* Settings::help() {
    return "model=300|600|CODE      model code of the inquiry data (300: 0x50, 600: 0x57; default 300)\n"
           "class=300|600           optics of an unknown model code (default 300)\n"
           "revision=TEXT           product revision, up to 4 characters (default 1.00 / 1.05)\n"
           "vendor=TEXT, product=TEXT  inquiry texts\n"
           "device-type=N           inquiry byte 0 (default 6)\n"
           "inquiry57=N ... inquiry71=N  inquiry bytes 57, 58, 63, 65, 66, 67, 71\n"
           "document=chart|PATH     the built-in test chart, or a PNG or PNM file\n"
           "document-dpi=N          resolution of a document file (default: its own, else 300)\n"
           "time=simulated|real     simulated time costs no waiting (default simulated)\n"
           "warmup-ms=N             lamp warm-up after power-on (default 1500)\n"
           "warmup-answer=busy|not-ready  answer during the warm-up (default busy)\n"
           "data-ready-ms=N         delay from SCAN to data ready (default 1200)\n"
           "line-us=N               time per scanned line (default 1500)\n"
           "clock-start-ms=N        simulated tick count at power-on (default 0)\n"
           "trace=PATH|-|off        command trace to a file or standard error (default off)\n"
           "fault=RULE              [every N] COMMAND[@K|@K-L|@K+]:busy[*N]|check=C,D1,D2|transport|\n"
           "                        result=N|short[=BYTES]|short-hidden[=BYTES]|never-ready|model=CODE;\n"
           "                        fault=none clears\n";
}

}  // namespace talvex
