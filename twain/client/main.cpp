// quillon-twain-client: scans through the TWAIN manager as an application does, and writes
// each image as PNM (P4, P5, P6).
//   quillon-twain-client [options] -o FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "twain_session.h"

using namespace quillon::twclient;
using namespace tw;

namespace {

// A pseudo item type for printing: capability numbers by name.
constexpr UInt16 TWTY_CAP_ID = 0xfffe;

// The defaults double as "not given" marks: main leaves a setting to the source when resolution is
// 0, threshold is negative or halftone is empty.
struct Options {
    std::string source = "Quillon flatbed";
    std::string output;
    UInt16 pixelType = TWPT_GRAY;
    UInt16 xferMech = TWSX_NATIVE;
    double resolution = 0;
    bool frame = false;
    double left = 0, top = 0, right = 0, bottom = 0;  // inches
    double threshold = -1;
    std::string halftone;
    double brightness = 0, contrast = 0;
    // Set by either --brightness or --contrast; main then sends both, with 0 for the one not
    // given.
    bool adjust = false;
    uint32_t buffer = 0;
    bool handle = false;
    int count = 1;
    bool showUI = false;
    bool listCaps = false;
};

void usage() {
    std::puts(
        "usage: quillon-twain-client [options] -o FILE\n"
        "  --source NAME            product name of the source (default 'Quillon flatbed')\n"
        "  --pixel bw|gray|rgb      ICAP_PIXELTYPE (default gray)\n"
        "  --xfer native|memory     ICAP_XFERMECH (default native)\n"
        "  --resolution DPI         ICAP_XRESOLUTION and ICAP_YRESOLUTION\n"
        "  --frame L,T,R,B          DAT_IMAGELAYOUT in inches\n"
        "  --threshold T            ICAP_THRESHOLD (bw)\n"
        "  --halftone NAME          ICAP_HALFTONES (bw), e.g. 'Pattern 3 (8x8)'\n"
        "  --brightness B --contrast C   ICAP_BRIGHTNESS, ICAP_CONTRAST\n"
        "  --buffer BYTES           memory transfer buffer (default: the source's preferred size)\n"
        "  --handle                 memory transfer buffer as a global handle\n"
        "  --count N                CAP_XFERCOUNT: N images, FILE, FILE-2, ...\n"
        "  --show-ui                ask for the source's dialog\n"
        "  --list-caps              print what the source offers and stop\n"
        "exit: 0 written, 1 a TWAIN call failed, 2 bad command line, 3 the file could not be written");
}

// Options without a value are tested first, then one value is fetched for whatever remains. It
// returns false for a bad command line, which main answers with the usage text and exit code 2.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves i on to the value, so the loop does not take it for an option. At the end of the
        // line it gives null.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--list-caps") {
            o.listCaps = true;
        } else if (a == "--handle") {
            o.handle = true;
        } else if (a == "--show-ui") {
            o.showUI = true;
        } else if (a == "-h" || a == "--help") {
            usage();
            std::exit(0);
        } else if (!(v = value())) {
            // A new option that takes no value must be tested above this branch, or it would
            // swallow the next argument. An unknown option in last place also ends up here.
            return false;
        } else if (a == "-o") {
            o.output = v;
        } else if (a == "--source") {
            o.source = v;
        } else if (a == "--pixel") {
            std::string p = v;
            if (p == "bw")
                o.pixelType = TWPT_BW;
            else if (p == "gray")
                o.pixelType = TWPT_GRAY;
            else if (p == "rgb")
                o.pixelType = TWPT_RGB;
            else
                return false;
        } else if (a == "--xfer") {
            std::string x = v;
            if (x == "native")
                o.xferMech = TWSX_NATIVE;
            else if (x == "memory")
                o.xferMech = TWSX_MEMORY;
            else
                return false;
        } else if (a == "--resolution") {
            // Text that is not a number gives 0, which main treats as no resolution given.
            o.resolution = std::atof(v);
        } else if (a == "--frame") {
            // All four numbers must be read; "0,0,8.5" yields three and is refused.
            o.frame = std::sscanf(v, "%lf,%lf,%lf,%lf", &o.left, &o.top, &o.right, &o.bottom) == 4;
            if (!o.frame) return false;
        } else if (a == "--threshold") {
            o.threshold = std::atof(v);
        } else if (a == "--halftone") {
            o.halftone = v;
        } else if (a == "--brightness") {
            o.brightness = std::atof(v);
            o.adjust = true;
        } else if (a == "--contrast") {
            o.contrast = std::atof(v);
            o.adjust = true;
        } else if (a == "--buffer") {
            o.buffer = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
        } else if (a == "--count") {
            o.count = std::atoi(v);
        } else {
            return false;
        }
    }
    // Listing capabilities writes no file, so an output name is needed just for scans.
    return o.listCaps || !o.output.empty();
}

// Writes the header and then the pixels unchanged, so image.pixels must already be in PNM layout
// for its pixel type. An existing file of that name is overwritten.
bool writePnm(const std::string& name, const Image& image) {
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return false;
    const char* magic = image.pixelType == TWPT_BW ? "P4" : image.pixelType == TWPT_RGB ? "P6" : "P5";
    std::fprintf(f, "%s\n# quillon-twain-client, %u", magic, image.dpi);
    if (image.dpiY != image.dpi) std::fprintf(f, " x %u", image.dpiY);
    std::fprintf(f, " dpi\n%u %u\n", image.width, image.height);
    // P4 has no maximum value line; a reader would take one for pixel data.
    if (image.pixelType != TWPT_BW) std::fprintf(f, "255\n");
    bool ok = std::fwrite(image.pixels.data(), 1, image.pixels.size(), f) == image.pixels.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result matters too, because buffered data may fail to reach the disk just then.
    return std::fclose(f) == 0 && ok;
}

std::string nameFor(const std::string& output, int index) {
    if (index == 0) return output;
    size_t dot = output.rfind('.');
    std::string suffix = "-" + std::to_string(index + 1);
    return dot == std::string::npos ? output + suffix : output.substr(0, dot) + suffix + output.substr(dot);
}

const char* capName(UInt16 cap) {
    switch (cap) {
        case CAP_XFERCOUNT:
            return "CAP_XFERCOUNT";
        case ICAP_COMPRESSION:
            return "ICAP_COMPRESSION";
        case ICAP_PIXELTYPE:
            return "ICAP_PIXELTYPE";
        case ICAP_UNITS:
            return "ICAP_UNITS";
        case ICAP_XFERMECH:
            return "ICAP_XFERMECH";
        case CAP_SUPPORTEDCAPS:
            return "CAP_SUPPORTEDCAPS";
        case CAP_INDICATORS:
            return "CAP_INDICATORS";
        case CAP_UICONTROLLABLE:
            return "CAP_UICONTROLLABLE";
        case ICAP_BRIGHTNESS:
            return "ICAP_BRIGHTNESS";
        case ICAP_CONTRAST:
            return "ICAP_CONTRAST";
        case ICAP_HALFTONES:
            return "ICAP_HALFTONES";
        case ICAP_PHYSICALWIDTH:
            return "ICAP_PHYSICALWIDTH";
        case ICAP_PHYSICALHEIGHT:
            return "ICAP_PHYSICALHEIGHT";
        case ICAP_XRESOLUTION:
            return "ICAP_XRESOLUTION";
        case ICAP_YRESOLUTION:
            return "ICAP_YRESOLUTION";
        case ICAP_THRESHOLD:
            return "ICAP_THRESHOLD";
        case ICAP_BITDEPTH:
            return "ICAP_BITDEPTH";
        case ICAP_PIXELFLAVOR:
            return "ICAP_PIXELFLAVOR";
        case ICAP_PLANARCHUNKY:
            return "ICAP_PLANARCHUNKY";
        case ICAP_BITORDER:
            return "ICAP_BITORDER";
        default:
            return "?";
    }
}

// Gives the step from one item to the next in a container. A TW_STR32 takes 34 bytes, and types
// not named here count as two.
size_t sizeOf(UInt16 type) {
    return type == TWTY_STR32                                                  ? 34
           : (type == TWTY_FIX32 || type == TWTY_INT32 || type == TWTY_UINT32) ? 4
                                                                               : 2;
}

std::string itemText(UInt16 type, const uint8_t* at) {
    if (type == TWTY_STR32) return std::string("'") + reinterpret_cast<const char*>(at) + "'";
    // Starts at zero because a two-byte item fills just half of it. The copy also copes with items
    // at unaligned addresses, as in packed containers.
    UInt32 bits = 0;
    std::memcpy(&bits, at, sizeOf(type));
    char text[32];
    if (type == TWTY_FIX32)
        std::snprintf(text, sizeof text, "%g", fixValue(bits));
    else if (type == TWTY_INT16)
        std::snprintf(text, sizeof text, "%d", static_cast<int16_t>(bits));
    else if (type == TWTY_CAP_ID)
        std::snprintf(text, sizeof text, "%s", capName(static_cast<UInt16>(bits)));
    else
        std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(bits));
    return text;
}

// Reads the container by byte offsets, since its items follow the packed header directly. The item
// type comes first in all the forms handled; another container form prints the name with no value.
void printContainer(UInt16 cap, const Session::Container& c) {
    const uint8_t* b = c.bytes.data();
    UInt16 type;
    std::memcpy(&type, b, 2);
    std::string text;
    if (c.conType == TWON_ONEVALUE) {
        text = itemText(type, b + 2);
    } else if (c.conType == TWON_RANGE) {
        // All four range fields are 32 bits wide whatever the item type, so they are read through
        // the structure and not by item size.
        Range r;
        std::memcpy(&r, b, sizeof r);
        text = "range " + itemText(type, reinterpret_cast<uint8_t*>(&r.minValue)) + " to " +
               itemText(type, reinterpret_cast<uint8_t*>(&r.maxValue)) + " step " +
               itemText(type, reinterpret_cast<uint8_t*>(&r.stepSize)) + ", current " +
               itemText(type, reinterpret_cast<uint8_t*>(&r.currentValue));
    } else if (c.conType == TWON_ENUMERATION || c.conType == TWON_ARRAY) {
        UInt32 n, current = 0;
        std::memcpy(&n, b + 2, 4);
        // An array has the type (2 bytes) and the count (4) before its items, making 6. An
        // enumeration adds the current and default indexes (4 each), making 14.
        size_t start = c.conType == TWON_ARRAY ? 6 : 14;
        if (c.conType == TWON_ENUMERATION) std::memcpy(&current, b + 6, 4);
        // Changes how items are printed, while the step between them still follows the real type.
        // The items of CAP_SUPPORTEDCAPS are capability numbers and so appear by name.
        UInt16 shown = cap == CAP_SUPPORTEDCAPS ? TWTY_CAP_ID : type;
        for (UInt32 i = 0; i < n; ++i) {
            if (i) text += ", ";
            // The star marks the current value. An array has no current item and gets none.
            if (c.conType == TWON_ENUMERATION && i == current) text += "*";
            text += itemText(shown, b + start + i * sizeOf(type));
        }
    }
    std::printf("%-20s %s\n", capName(cap), text.c_str());
}

// Returns the exit code 1, so that main can report and leave in a single statement.
int fail(const char* what, Result r) {
    std::fprintf(stderr, "quillon-twain-client: %s: rc %u, cc %u\n", what, r.rc, r.cc);
    return 1;
}

// TWRC_CHECKSTATUS means that the source took the request but settled on a value of its own, so
// the scan goes on, perhaps with something other than what was asked for.
bool accepted(Result r) { return r.rc == TWRC_SUCCESS || r.rc == TWRC_CHECKSTATUS; }

}  // namespace

// Opens the manager and the source, negotiates the settings, enables the source and then fetches
// images until none is pending. The order follows the TWAIN states: capabilities are set before
// enabling, and transfers start after the source reports that it is ready.
int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        usage();
        return 2;
    }
    Session session;
    std::string error;
    // The source is tried only after the manager has opened, and error holds the text of whichever
    // step failed.
    if (!session.openManager(error) || !session.openSource(o.source, error)) {
        std::fprintf(stderr, "quillon-twain-client: %s\n", error.c_str());
        return 1;
    }

    if (o.listCaps) {
        Session::Container c;
        if (!session.get(CAP_SUPPORTEDCAPS, MSG_GET, c).ok()) return fail("CAP_SUPPORTEDCAPS", Result{});
        UInt32 n;
        // The reply is read as an array container: the count is at byte 2, and two-byte capability
        // numbers start at byte 6, so number i is at 6 + 2 * i.
        std::memcpy(&n, c.bytes.data() + 2, 4);
        for (UInt32 i = 0; i < n; ++i) {
            UInt16 cap;
            std::memcpy(&cap, c.bytes.data() + 6 + 2 * i, 2);
            Session::Container value;
            // A capability that is listed but cannot be read is left out and does not end the
            // listing.
            if (session.get(cap, MSG_GET, value).ok()) printContainer(cap, value);
        }
        return 0;
    }

    // Negotiation, in the order the settings depend on each other.
    if (!accepted(session.setOne(ICAP_XFERMECH, TWTY_UINT16, o.xferMech))) return fail("ICAP_XFERMECH", {});
    Result r = session.setOne(ICAP_PIXELTYPE, TWTY_UINT16, o.pixelType);
    if (!accepted(r)) return fail("ICAP_PIXELTYPE", r);
    // The depth choices belong to the current pixel type, so this comes after ICAP_PIXELTYPE. Grey
    // and RGB both ask for 8.
    r = session.setOne(ICAP_BITDEPTH, TWTY_UINT16, o.pixelType == TWPT_BW ? 1 : 8);
    if (!accepted(r)) return fail("ICAP_BITDEPTH", r);
    // Must come before the resolution and the frame, whose numbers are counted in this unit.
    if (!accepted(r = session.setOne(ICAP_UNITS, TWTY_UINT16, TWUN_INCHES))) return fail("ICAP_UNITS", r);
    if (o.resolution > 0) {
        if (!accepted(r = session.setFix(ICAP_XRESOLUTION, o.resolution))) return fail("ICAP_XRESOLUTION", r);
        if (!accepted(r = session.setFix(ICAP_YRESOLUTION, o.resolution))) return fail("ICAP_YRESOLUTION", r);
    }
    if (o.threshold >= 0 && !accepted(r = session.setFix(ICAP_THRESHOLD, o.threshold)))
        return fail("ICAP_THRESHOLD", r);
    if (!o.halftone.empty() && !accepted(r = session.setString(ICAP_HALFTONES, o.halftone)))
        return fail("ICAP_HALFTONES", r);
    if (o.adjust) {
        if (!accepted(r = session.setFix(ICAP_BRIGHTNESS, o.brightness))) return fail("ICAP_BRIGHTNESS", r);
        if (!accepted(r = session.setFix(ICAP_CONTRAST, o.contrast))) return fail("ICAP_CONTRAST", r);
    }
    // The cast keeps the bit pattern for the INT16 item: -1 travels as 0xFFFF and arrives as -1,
    // which in TWAIN means any number of images.
    if (!accepted(r = session.setOne(CAP_XFERCOUNT, TWTY_INT16, static_cast<UInt16>(o.count))))
        return fail("CAP_XFERCOUNT", r);
    if (o.frame) {
        ImageLayout layout{};
        // Inches become thousandths, and adding 0.5 rounds to the nearest for values from zero up:
        // 2.0006 gives 2001.1 and so 2001.
        layout.frame.left = fixFromMilli(static_cast<int32_t>(o.left * 1000 + 0.5));
        layout.frame.top = fixFromMilli(static_cast<int32_t>(o.top * 1000 + 0.5));
        layout.frame.right = fixFromMilli(static_cast<int32_t>(o.right * 1000 + 0.5));
        layout.frame.bottom = fixFromMilli(static_cast<int32_t>(o.bottom * 1000 + 0.5));
        if (!accepted(r = session.call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout)))
            return fail("DAT_IMAGELAYOUT", r);
    }

    r = session.enable(o.showUI);
    if (!accepted(r)) return fail("MSG_ENABLEDS", r);
    if (!session.waitForTransfer(20000, error)) {
        std::fprintf(stderr, "quillon-twain-client: %s\n", error.c_str());
        return 1;
    }
    // Starts at 1 so that the first image is fetched; after that endTransfer sets it to what the
    // source still has.
    UInt16 pending = 1;
    for (int index = 0; pending > 0; ++index) {
        Image image;
        r = o.xferMech == TWSX_NATIVE ? session.nativeTransfer(image, error)
                                      : session.memoryTransfer(image, o.buffer, o.handle, error);
        // Both transfer modes report a complete image with TWRC_XFERDONE, so a cancelled transfer
        // takes this way out as well.
        if (r.rc != TWRC_XFERDONE) {
            if (!error.empty()) std::fprintf(stderr, "quillon-twain-client: %s\n", error.c_str());
            // The transfer is ended after a failure too, to take the source out of its transfer
            // state. The result is ignored because r already holds the failure to report.
            session.endTransfer(pending);
            return fail("the transfer", r);
        }
        // Ends the transfer before the file is written, as image holds the pixels by now. It also
        // updates pending, which the loop tests next.
        if (!session.endTransfer(pending).ok()) return fail("MSG_ENDXFER", {});
        std::string name = nameFor(o.output, index);
        if (!writePnm(name, image)) {
            std::fprintf(stderr, "quillon-twain-client: cannot write %s\n", name.c_str());
            return 3;
        }
        std::printf("%s: %u x %u, %u x %u dpi\n", name.c_str(), image.width, image.height, image.dpi,
                    image.dpiY);
    }
    return 0;
}
