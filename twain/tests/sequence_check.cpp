// A second client of wine's TWAIN manager: triplets in the wrong state, capabilities and
// values the source does not have, buffers too small, cancelled and failed transfers. Each
// must get its return and condition code and leave the source usable.
//   twain_sequence_check sequences | limited | close-in-6 | fault-native | fault-memory
// (the fault runs need the emulator's fault rule in TALVEX_SETTINGS; see CMakeLists.txt).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "twain_session.h"

using namespace quillon::twclient;
using namespace tw;

namespace {

// A failed check only raises this count and the run goes on, so one run reports every mismatch it
// reaches. main turns a count above zero into exit code 1.
int failures = 0;

// The return code is itself the index, so the names must stay in the numeric order of the TWRC_
// values. Codes from 8 up print as a question mark instead of reading past the table.
const char* rcName(UInt16 rc) {
    static const char* names[] = {"SUCCESS", "FAILURE",    "CHECKSTATUS", "CANCEL",
                                  "DSEVENT", "NOTDSEVENT", "XFERDONE",    "ENDOFLIST"};
    return rc < 8 ? names[rc] : "?";
}

// Both codes must match. Leaving out cc asks for TWCC_SUCCESS, which is also what the CHECKSTATUS
// and XFERDONE cases expect, since those are not failures.
void expect(const std::string& what, Result got, UInt16 rc, UInt16 cc = TWCC_SUCCESS) {
    bool ok = got.rc == rc && got.cc == cc;
    std::printf("%s %-58s rc %s cc %u\n", ok ? "ok  " : "FAIL", what.c_str(), rcName(got.rc), got.cc);
    if (!ok) {
        std::printf("     expected rc %s cc %u\n", rcName(rc), cc);
        ++failures;
    }
}

void check(const std::string& what, bool ok) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) ++failures;
}

// The caller owns the returned handle. The block is unlocked again before it is handed over, and
// in this program setCap is what frees it.
HGLOBAL container(const void* bytes, size_t size) {
    HGLOBAL h = GlobalAlloc(GHND, size);
    std::memcpy(GlobalLock(h), bytes, size);
    GlobalUnlock(h);
    return h;
}

// The item field is 32 bits wide whatever the type, so a 16-bit value sits in its low half: -2 as
// TWTY_INT16 is passed as 0xfffe.
HGLOBAL oneValue(UInt16 type, UInt32 item) {
    OneValue v{type, item};
    return container(&v, sizeof v);
}

// TWAIN's FIX32 keeps the signed whole part in the first 16 bits and the fraction in the next 16,
// which swaps the halves of an ordinary 16.16 number. 8.5 scales to 0x00088000 and becomes
// 0x80000008; -1000 scales to 0xfc180000 and becomes 0x0000fc18. The whole part must fit in 16
// signed bits.
UInt32 fix(double value) {
    auto scaled = static_cast<int32_t>(std::lround(value * 65536.0));
    return static_cast<UInt32>(scaled & 0xffff0000) >> 16 | static_cast<UInt32>(scaled & 0xffff) << 16;
}

// Takes over the container and frees it whatever the source answered, so a handle must not be
// passed twice; each caller builds a new one. A null handle is let through to test a set without a
// container.
Result setCap(Session& s, UInt16 cap, UInt16 conType, HGLOBAL h) {
    Capability c{cap, conType, h};
    Result r = s.call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c);
    if (h) GlobalFree(h);
    return r;
}

// The item of a one-value container (the first four bytes after the type).
UInt32 current(Session& s, UInt16 cap, UInt16 msg = MSG_GETCURRENT) {
    Session::Container c;
    // A refused request, another container type or a short container all give this marker. It
    // differs from every value the checks compare with, so a failed read makes the check fail.
    if (!s.get(cap, msg, c).ok() || c.conType != TWON_ONEVALUE || c.bytes.size() < 6) return 0xdeadbeef;
    UInt32 item;
    // The item starts two bytes into the container, right after the type, so it is copied out
    // instead of being read through a misaligned pointer.
    std::memcpy(&item, c.bytes.data() + 2, 4);
    return item;
}

// Sends a zeroed, aligned block in place of the triplet's own structure and drops whatever comes
// back. This suits requests judged by their codes alone; one that needs filled-in fields must
// build its own structure.
Result triplet(Session& s, UInt32 dg, UInt16 dat, UInt16 msg) {
    alignas(8) unsigned char data[256] = {};
    return s.call(dg, dat, msg, data);
}

// The count starts at 0xffff so that a source that leaves it unwritten cannot pass for one
// reporting 0 or 1 images.
Result pending(Session& s, UInt16 msg, UInt16& count) {
    PendingXfers p{0xffff, 0};
    Result r = s.call(DG_CONTROL, DAT_PENDINGXFERS, msg, &p);
    count = p.count;
    return r;
}

// The zeroed structure asks for no dialog. It serves for disabling and for an enable that must be
// refused; the enables meant to succeed go through ready.
Result userInterface(Session& s, UInt16 msg) {
    UserInterface ui{};
    return s.call(DG_CONTROL, DAT_USERINTERFACE, msg, &ui);
}

// A delivered DIB belongs to the application, so it is freed here. Only the codes are kept, and
// the pixels are not looked at.
Result native(Session& s) {
    Handle dib = nullptr;
    Result r = s.call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib);
    if (dib) GlobalFree(dib);
    return r;
}

// The length is passed on as given and not compared with the vector, which lets a test claim a
// length with no memory behind it. x is cleared on each call, so what it holds afterwards comes
// from this strip and not from the one before.
Result strip(Session& s, std::vector<uint8_t>& buffer, UInt32 length, ImageMemXfer& x) {
    x = ImageMemXfer{};
    x.memory.flags = TWMF_APPOWNS | TWMF_POINTER;
    x.memory.length = length;
    x.memory.theMem = buffer.empty() ? nullptr : buffer.data();
    return s.call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
}

// Takes the source from state 4 through 5 to 6: the enable gives state 5 and the transfer
// announcement gives state 6. On false the state is not the one the next steps need, so callers
// stop there.
bool ready(Session& s, bool showUI = false, UInt16 expectedRc = TWRC_SUCCESS) {
    Result enabled = s.enable(showUI);
    expect(showUI ? "MSG_ENABLEDS asking for the source's dialog" : "MSG_ENABLEDS", enabled, expectedRc);
    if (enabled.rc != expectedRc) return false;
    std::string error;
    // The wait is a statement of its own so that error is already filled when the message below is
    // put together.
    bool got = s.waitForTransfer(20000, error);
    check("MSG_XFERREADY in the event loop " + error, got);
    return got;
}

// One native image, ended, and the source disabled.
void nativeImageAndDisable(Session& s, const std::string& what) {
    UInt16 count = 0;
    expect(what, native(s), TWRC_XFERDONE);
    // Must be entered in state 6 with one image pending. Ending that image leaves state 5, the
    // state from which the source can be disabled.
    expect("MSG_ENDXFER", pending(s, MSG_ENDXFER, count), TWRC_SUCCESS);
    expect("MSG_DISABLEDS", userInterface(s, MSG_DISABLEDS), TWRC_SUCCESS);
}

// The edges are in the current ICAP_UNITS, and the callers count on inches. It must run in state
// 4, and a frame the source has to cut fails the check, because that answers CHECKSTATUS.
void setFrame(Session& s, double l, double t, double r, double b) {
    ImageLayout layout{};
    layout.frame = {fixFromBits(fix(l)), fixFromBits(fix(t)), fixFromBits(fix(r)), fixFromBits(fix(b))};
    expect("DAT_IMAGELAYOUT MSG_SET", s.call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_SUCCESS);
}

void negotiation(Session& s) {
    // Triplets that need a later state, and ones the source does not have, in state 4.
    struct Row {
        // dat, msg, rc and cc share one type, so the compiler does not notice two of them swapped
        // in a row.
        const char* what;
        UInt32 dg;
        UInt16 dat, msg, rc, cc;
    };
    // Each row must leave the source in state 4 for the next one. Asking for the pending count is
    // allowed here, while ending or resetting transfers is not.
    const Row state4[] = {
        {"native transfer in state 4", DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, TWRC_FAILURE, TWCC_SEQERROR},
        {"memory transfer in state 4", DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, TWRC_FAILURE, TWCC_SEQERROR},
        {"DAT_IMAGEINFO in state 4", DG_IMAGE, DAT_IMAGEINFO, MSG_GET, TWRC_FAILURE, TWCC_SEQERROR},
        {"MSG_ENDXFER in state 4", DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, TWRC_FAILURE, TWCC_SEQERROR},
        {"DAT_PENDINGXFERS MSG_RESET in state 4", DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, TWRC_FAILURE,
         TWCC_SEQERROR},
        {"MSG_DISABLEDS in state 4", DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, TWRC_FAILURE,
         TWCC_SEQERROR},
        {"MSG_ENABLEDSUIONLY: no dialog", DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, TWRC_FAILURE,
         TWCC_BADPROTOCOL},
        {"file transfer: not offered", DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, TWRC_FAILURE, TWCC_BADPROTOCOL},
        {"DAT_SETUPFILEXFER: not offered", DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, TWRC_FAILURE,
         TWCC_BADPROTOCOL},
        {"DAT_PENDINGXFERS MSG_GET in state 4", DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, TWRC_SUCCESS,
         TWCC_SUCCESS},
    };
    for (const Row& row : state4) expect(row.what, triplet(s, row.dg, row.dat, row.msg), row.rc, row.cc);

    // Values outside the offer, and capabilities that cannot be set or do not exist.
    struct CapRow {
        const char* what;
        UInt16 cap, type;
        UInt32 item;
        UInt16 rc, cc;
    };
    // The rows run in order on one source, and the accepted ones change it: resolution ends at 150
    // and brightness at 20, which the checks below rely on. The refusal of 16 bits needs grey to
    // be the current pixel type. A value moved to the nearest step answers CHECKSTATUS, not a
    // failure.
    const CapRow values[] = {
        {"ICAP_PIXELTYPE 7", ICAP_PIXELTYPE, TWTY_UINT16, 7, TWRC_FAILURE, TWCC_BADVALUE},
        {"ICAP_XFERMECH file", ICAP_XFERMECH, TWTY_UINT16, TWSX_FILE, TWRC_FAILURE, TWCC_BADVALUE},
        {"ICAP_BITDEPTH 16 for grey", ICAP_BITDEPTH, TWTY_UINT16, 16, TWRC_FAILURE, TWCC_BADVALUE},
        {"ICAP_COMPRESSION 5", ICAP_COMPRESSION, TWTY_UINT16, 5, TWRC_FAILURE, TWCC_BADVALUE},
        {"ICAP_PIXELFLAVOR vanilla", ICAP_PIXELFLAVOR, TWTY_UINT16, TWPF_VANILLA, TWRC_FAILURE,
         TWCC_BADVALUE},
        {"ICAP_PLANARCHUNKY planar", ICAP_PLANARCHUNKY, TWTY_UINT16, TWPC_PLANAR, TWRC_FAILURE,
         TWCC_BADVALUE},
        {"ICAP_BITORDER LSB first", ICAP_BITORDER, TWTY_UINT16, TWBO_LSBFIRST, TWRC_FAILURE, TWCC_BADVALUE},
        {"ICAP_BITORDER MSB first", ICAP_BITORDER, TWTY_UINT16, TWBO_MSBFIRST, TWRC_SUCCESS, TWCC_SUCCESS},
        {"ICAP_XRESOLUTION 5000", ICAP_XRESOLUTION, TWTY_FIX32, fix(5000), TWRC_FAILURE, TWCC_BADVALUE},
        {"ICAP_XRESOLUTION 1", ICAP_XRESOLUTION, TWTY_FIX32, fix(1), TWRC_FAILURE, TWCC_BADVALUE},
        {"ICAP_THRESHOLD 256", ICAP_THRESHOLD, TWTY_FIX32, fix(256), TWRC_FAILURE, TWCC_BADVALUE},
        {"ICAP_BRIGHTNESS 1010", ICAP_BRIGHTNESS, TWTY_FIX32, fix(1010), TWRC_FAILURE, TWCC_BADVALUE},
        {"ICAP_CONTRAST -1000 (the lowest is -840)", ICAP_CONTRAST, TWTY_FIX32, fix(-1000), TWRC_FAILURE,
         TWCC_BADVALUE},
        {"CAP_XFERCOUNT 0", CAP_XFERCOUNT, TWTY_INT16, 0, TWRC_FAILURE, TWCC_BADVALUE},
        {"CAP_XFERCOUNT -2", CAP_XFERCOUNT, TWTY_INT16, 0xfffe, TWRC_FAILURE, TWCC_BADVALUE},
        {"ICAP_PHYSICALWIDTH is read only", ICAP_PHYSICALWIDTH, TWTY_FIX32, fix(1), TWRC_FAILURE,
         TWCC_CAPBADOPERATION},
        {"CAP_UICONTROLLABLE is read only", CAP_UICONTROLLABLE, TWTY_BOOL, 0, TWRC_FAILURE,
         TWCC_CAPBADOPERATION},
        {"CAP_FEEDERENABLED: no such capability", 0x1002, TWTY_BOOL, 1, TWRC_FAILURE, TWCC_CAPUNSUPPORTED},
        {"ICAP_PIXELTYPE as a frame", ICAP_PIXELTYPE, TWTY_FRAME, 0, TWRC_FAILURE, TWCC_BADVALUE},
        {"ICAP_CONTRAST 980", ICAP_CONTRAST, TWTY_FIX32, fix(980), TWRC_SUCCESS, TWCC_SUCCESS},
        {"ICAP_XRESOLUTION 301: the nearest, 300", ICAP_XRESOLUTION, TWTY_FIX32, fix(301), TWRC_CHECKSTATUS,
         TWCC_SUCCESS},
        {"ICAP_BRIGHTNESS 15: the nearest step, 20", ICAP_BRIGHTNESS, TWTY_FIX32, fix(15), TWRC_CHECKSTATUS,
         TWCC_SUCCESS},
        {"ICAP_XRESOLUTION 150", ICAP_XRESOLUTION, TWTY_FIX32, fix(150), TWRC_SUCCESS, TWCC_SUCCESS},
    };
    for (const CapRow& row : values)
        expect(std::string("MSG_SET ") + row.what,
               setCap(s, row.cap, TWON_ONEVALUE, oneValue(row.type, row.item)), row.rc, row.cc);
    // The table set only the X resolution, so finding 150 in Y shows that the source changes both.
    check("X and Y resolution go together: 150", current(s, ICAP_YRESOLUTION) == fix(150));
    check("brightness taken as 20", current(s, ICAP_BRIGHTNESS) == fix(20));
    check("0 is black, chunky, the top bit first: the layout the transfers give",
          current(s, ICAP_PIXELFLAVOR) == TWPF_CHOCOLATE && current(s, ICAP_PLANARCHUNKY) == TWPC_CHUNKY &&
              current(s, ICAP_BITORDER) == TWBO_MSBFIRST);

    expect(
        "MSG_GET of CAP_FEEDERENABLED",
        [&] {
            Session::Container c;
            return s.get(0x1002, MSG_GET, c);
        }(),
        TWRC_FAILURE, TWCC_CAPUNSUPPORTED);
    expect("MSG_SET with no container", setCap(s, ICAP_PIXELTYPE, TWON_ONEVALUE, nullptr), TWRC_FAILURE,
           TWCC_BADVALUE);
    {
        // Packed so that the count follows the type at offset 2 and the items start at offset 6.
        // With normal alignment two padding bytes would come before the count, and the source
        // would read the wrong fields.
        struct {
            UInt16 type = TWTY_UINT16;
            UInt32 n = 1;
            UInt16 items[1] = {TWPT_BW};
        } __attribute__((packed)) array;
        expect("MSG_SET ICAP_PIXELTYPE in an array",
               setCap(s, ICAP_PIXELTYPE, TWON_ARRAY, container(&array, sizeof array)), TWRC_FAILURE,
               TWCC_BADVALUE);
        // current and def are indexes into items, not values: 1 picks TWPT_BW and 0 names
        // TWPT_GRAY. The items start at offset 14, after the type and three 32-bit fields.
        struct {
            UInt16 type = TWTY_UINT16;
            UInt32 n = 2, current = 1, def = 0;
            UInt16 items[2] = {TWPT_GRAY, TWPT_BW};
        } __attribute__((packed)) list;
        expect("MSG_SET ICAP_PIXELTYPE in an enumeration: its current item",
               setCap(s, ICAP_PIXELTYPE, TWON_ENUMERATION, container(&list, sizeof list)), TWRC_CHECKSTATUS);
        check("pixel type BW", current(s, ICAP_PIXELTYPE) == TWPT_BW);
        check("bit depth 1 with BW", current(s, ICAP_BITDEPTH) == 1);
        // An index whose offset wraps 32 bits back to the first item is still out of the list.
        list.n = 0xffffffffu;
        // Two-byte items put index 0x80000000 at offset 0x100000000, which is 0 in 32 bits. The
        // index is below the claimed count, so comparing the two does not catch it; the
        // container's real size has to be considered.
        list.current = 0x80000000u;
        // Grey in the first item makes a wrapped read visible: if it were accepted, the pixel type
        // would change from BW and the check below would fail.
        list.items[0] = TWPT_GRAY;
        expect("MSG_SET ICAP_PIXELTYPE in an enumeration whose index wraps",
               setCap(s, ICAP_PIXELTYPE, TWON_ENUMERATION, container(&list, sizeof list)), TWRC_FAILURE,
               TWCC_BADVALUE);
        check("pixel type still BW", current(s, ICAP_PIXELTYPE) == TWPT_BW);
        // Laid out by hand as a two-byte type and the 34 bytes of a TW_STR32. The rest of the
        // array is zero, which gives the type its high byte and pads the name.
        unsigned char name[2 + 34] = {TWTY_STR32};
        std::strcpy(reinterpret_cast<char*>(name + 2), "Pattern 12 (2x2)");
        expect("MSG_SET ICAP_HALFTONES to a pattern it lacks",
               setCap(s, ICAP_HALFTONES, TWON_ONEVALUE, container(name, sizeof name)), TWRC_FAILURE,
               TWCC_BADVALUE);
    }

    // Containers of each message.
    Session::Container c;
    expect("MSG_GET ICAP_PIXELTYPE", s.get(ICAP_PIXELTYPE, MSG_GET, c), TWRC_SUCCESS);
    check("  an enumeration", c.conType == TWON_ENUMERATION);
    expect("MSG_GET ICAP_THRESHOLD", s.get(ICAP_THRESHOLD, MSG_GET, c), TWRC_SUCCESS);
    check("  a range", c.conType == TWON_RANGE);
    expect("MSG_GET CAP_SUPPORTEDCAPS", s.get(CAP_SUPPORTEDCAPS, MSG_GET, c), TWRC_SUCCESS);
    check("  an array", c.conType == TWON_ARRAY);
    // The current resolution is 150 at this point, so 300 shows that the default is kept apart
    // from the current value.
    check("MSG_GETDEFAULT ICAP_XRESOLUTION 300", current(s, ICAP_XRESOLUTION, MSG_GETDEFAULT) == fix(300));
    // The item is a bit mask: get 1, set 2, get default 4, get current 8, reset 16. All five add
    // up to 0x1f; without set and reset, 1 + 4 + 8 gives the 0x0d expected of the physical width.
    check("MSG_QUERYSUPPORT ICAP_PIXELTYPE: get, set, defaults, current, reset",
          current(s, ICAP_PIXELTYPE, MSG_QUERYSUPPORT) == 0x1f);
    check("MSG_QUERYSUPPORT ICAP_PHYSICALWIDTH: no set, no reset",
          current(s, ICAP_PHYSICALWIDTH, MSG_QUERYSUPPORT) == 0x0d);
    // The pixel type is still BW from the enumeration above, so the reset has something to change.
    expect("MSG_RESET ICAP_PIXELTYPE", s.get(ICAP_PIXELTYPE, MSG_RESET, c), TWRC_SUCCESS);
    check("  back to grey", current(s, ICAP_PIXELTYPE) == TWPT_GRAY);

    // Lengths follow ICAP_UNITS; pixels at the current resolution.
    expect("ICAP_UNITS centimetres",
           setCap(s, ICAP_UNITS, TWON_ONEVALUE, oneValue(TWTY_UINT16, TWUN_CENTIMETERS)), TWRC_SUCCESS);
    // 8.5 inches times 2.54 is 21.59, which has no exact value in steps of 1/65536, hence the
    // tolerance. The height in pixels below is exact: 13.5 times 150 is 2025.
    check("  the bed 21.59 cm wide", std::fabs(fixValue(current(s, ICAP_PHYSICALWIDTH)) - 21.59) < 0.001);
    expect("ICAP_UNITS pixels", setCap(s, ICAP_UNITS, TWON_ONEVALUE, oneValue(TWTY_UINT16, TWUN_PIXELS)),
           TWRC_SUCCESS);
    check("  the bed 2025 pixels tall at 150 dpi", fixValue(current(s, ICAP_PHYSICALHEIGHT)) == 2025);
    // Goes back to inches because the frames set from here on are given in inches.
    expect("ICAP_UNITS inches", setCap(s, ICAP_UNITS, TWON_ONEVALUE, oneValue(TWTY_UINT16, TWUN_INCHES)),
           TWRC_SUCCESS);

    ImageLayout layout{};
    layout.frame = {fixFromBits(fix(2)), fixFromBits(fix(0)), fixFromBits(fix(1)), fixFromBits(fix(1))};
    expect("DAT_IMAGELAYOUT right of left", s.call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_FAILURE,
           TWCC_BADVALUE);
    // The right edge 9 and the bottom edge 14 lie outside the 8.5 by 13.5 inch bed. The source
    // writes the cut frame back into layout, which is what the next check reads.
    layout.frame = {fixFromBits(fix(1)), fixFromBits(fix(1)), fixFromBits(fix(9)), fixFromBits(fix(14))};
    expect("DAT_IMAGELAYOUT beyond the bed: cut to it", s.call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout),
           TWRC_CHECKSTATUS);
    check("  to 8.5 by 13.5 inches",
          fixBits(layout.frame.right) == fix(8.5) && fixBits(layout.frame.bottom) == fix(13.5));

    // The reset covers all capabilities, so the structure names none and carries no container.
    Capability all{0, TWON_DONTCARE16, nullptr};
    expect("MSG_RESETALL", s.call(DG_CONTROL, DAT_CAPABILITY, MSG_RESETALL, &all), TWRC_SUCCESS);
    check("  brightness 0, resolution 300",
          current(s, ICAP_BRIGHTNESS) == 0 && current(s, ICAP_XRESOLUTION) == fix(300));
    expect("DAT_IMAGELAYOUT MSG_RESET", s.call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, &layout), TWRC_SUCCESS);
    check("  the whole bed", fixBits(layout.frame.left) == 0 && fixBits(layout.frame.bottom) == fix(13.5));
}

void nativeSequence(Session& s) {
    // One inch at 75 dpi gives the 75 by 75 pixels checked below. Grey and the native mechanism
    // are the defaults restored at the end of negotiation.
    setCap(s, ICAP_XRESOLUTION, TWON_ONEVALUE, oneValue(TWTY_FIX32, fix(75)));
    setFrame(s, 0, 0, 1, 1);
    // Asked for a dialog it does not have, the source says so and goes on without one.
    if (!ready(s, true, TWRC_CHECKSTATUS)) return;
    UInt16 count = 0;
    expect("DAT_PENDINGXFERS MSG_GET in state 6", pending(s, MSG_GET, count), TWRC_SUCCESS);
    check("  one image pending", count == 1);
    expect("MSG_SET in state 6", setCap(s, ICAP_PIXELTYPE, TWON_ONEVALUE, oneValue(TWTY_UINT16, TWPT_BW)),
           TWRC_FAILURE, TWCC_SEQERROR);
    check("MSG_GETCURRENT in state 6", current(s, ICAP_XRESOLUTION) == fix(75));
    Capability all{0, TWON_DONTCARE16, nullptr};
    expect("MSG_RESETALL in state 6", s.call(DG_CONTROL, DAT_CAPABILITY, MSG_RESETALL, &all), TWRC_FAILURE,
           TWCC_SEQERROR);
    ImageLayout layout{};
    expect("DAT_IMAGELAYOUT MSG_GET in state 6", s.call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout),
           TWRC_SUCCESS);
    // Sends back the frame the source has just reported, so the refusal can only come from the
    // state and not from the values.
    expect("DAT_IMAGELAYOUT MSG_SET in state 6", s.call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout),
           TWRC_FAILURE, TWCC_SEQERROR);
    expect("MSG_ENABLEDS in state 6", userInterface(s, MSG_ENABLEDS), TWRC_FAILURE, TWCC_SEQERROR);
    expect("MSG_DISABLEDS in state 6", userInterface(s, MSG_DISABLEDS), TWRC_FAILURE, TWCC_SEQERROR);
    // The zeroed block names no buffer either, yet the expected answer is the sequence error: the
    // chosen mechanism is judged before the buffer.
    expect("memory transfer with ICAP_XFERMECH native", triplet(s, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET),
           TWRC_FAILURE, TWCC_SEQERROR);
    ImageInfo info;
    expect("DAT_IMAGEINFO in state 6", s.imageInfo(info), TWRC_SUCCESS);
    check("  75 x 75 grey pixels of 8 bits", info.imageWidth == 75 && info.imageLength == 75 &&
                                                 info.pixelType == TWPT_GRAY && info.bitsPerPixel == 8);
    // Success moves the source to state 7, where the image has been delivered but not ended. That
    // is why a second transfer and a reset are both refused until MSG_ENDXFER.
    expect("native transfer", native(s), TWRC_XFERDONE);
    expect("a second native transfer in state 7", native(s), TWRC_FAILURE, TWCC_SEQERROR);
    expect("DAT_PENDINGXFERS MSG_RESET in state 7", pending(s, MSG_RESET, count), TWRC_FAILURE,
           TWCC_SEQERROR);
    expect("MSG_ENDXFER in state 7", pending(s, MSG_ENDXFER, count), TWRC_SUCCESS);
    check("  no image left", count == 0);
    {
        // The application asked for the dialog, so it waits for the source to ask to close.
        std::string error;
        // The wait reports a close request as false with a fixed text, so this check depends on
        // the exact wording used by the session.
        bool transfer = s.waitForTransfer(20000, error);
        check("  MSG_CLOSEDSREQ in the event loop", !transfer && error == "the source asked to be closed");
    }
    expect("MSG_ENDXFER in state 5", pending(s, MSG_ENDXFER, count), TWRC_FAILURE, TWCC_SEQERROR);
    expect("MSG_DISABLEDS in state 5", userInterface(s, MSG_DISABLEDS), TWRC_SUCCESS);

    // Disabled without waiting for the request to close, the source withdraws it: the next
    // enable announces its transfer, with no stale request before it.
    if (!ready(s, true, TWRC_CHECKSTATUS)) return;
    expect("native transfer", native(s), TWRC_XFERDONE);
    expect("MSG_ENDXFER", pending(s, MSG_ENDXFER, count), TWRC_SUCCESS);
    expect("MSG_DISABLEDS before MSG_CLOSEDSREQ", userInterface(s, MSG_DISABLEDS), TWRC_SUCCESS);
    // Enabled without the dialog this time. A close request left over from the previous round
    // would end this wait with false, so ready doubles as the check that none is left.
    if (!ready(s)) return;
    nativeImageAndDisable(s, "  its native transfer");

    // Reset in state 6 gives up the images.
    if (!ready(s)) return;
    // One call drops every pending image and goes to state 5, so no MSG_ENDXFER is needed before
    // the source is disabled.
    expect("DAT_PENDINGXFERS MSG_RESET in state 6", pending(s, MSG_RESET, count), TWRC_SUCCESS);
    check("  no image left", count == 0);
    expect("native transfer in state 5", native(s), TWRC_FAILURE, TWCC_SEQERROR);
    expect("MSG_DISABLEDS after the reset", userInterface(s, MSG_DISABLEDS), TWRC_SUCCESS);
}

void memorySequence(Session& s) {
    expect("ICAP_XFERMECH memory",
           setCap(s, ICAP_XFERMECH, TWON_ONEVALUE, oneValue(TWTY_UINT16, TWSX_MEMORY)), TWRC_SUCCESS);
    // The first image is given up part way and the second is read to its end, all within one
    // enable.
    expect("CAP_XFERCOUNT 2", setCap(s, CAP_XFERCOUNT, TWON_ONEVALUE, oneValue(TWTY_INT16, 2)), TWRC_SUCCESS);
    setCap(s, ICAP_XRESOLUTION, TWON_ONEVALUE, oneValue(TWTY_FIX32, fix(100)));
    setCap(s, ICAP_PIXELTYPE, TWON_ONEVALUE, oneValue(TWTY_UINT16, TWPT_RGB));
    setFrame(s, 0.5, 1.5, 1.5, 2);
    if (!ready(s)) return;
    expect("native transfer with ICAP_XFERMECH memory", native(s), TWRC_FAILURE, TWCC_SEQERROR);
    SetupMemXfer setup{};
    expect("DAT_SETUPMEMXFER", s.call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
    std::vector<uint8_t> buffer(setup.preferred);
    ImageMemXfer x;
    // The three refused buffers must not use up any of the image: the first accepted strip after
    // them still has to begin at row 0.
    expect("a buffer of one byte", strip(s, buffer, 1, x), TWRC_FAILURE, TWCC_BADVALUE);
    expect("a buffer one byte short of a row", strip(s, buffer, setup.minBufSize - 1, x), TWRC_FAILURE,
           TWCC_BADVALUE);
    std::vector<uint8_t> none;
    expect("no buffer", strip(s, none, setup.minBufSize, x), TWRC_FAILURE, TWCC_BADVALUE);
    ImageInfo info;
    expect("DAT_IMAGEINFO", s.imageInfo(info), TWRC_SUCCESS);
    check("  a row of " + std::to_string(setup.minBufSize) + " bytes for 99 pixels of RGB",
          info.imageWidth == 99 && setup.minBufSize == 3 * 99 && info.bitsPerPixel == 24);
    expect("a strip of one row", strip(s, buffer, setup.minBufSize, x), TWRC_SUCCESS);
    check("  row 0 of 297 bytes",
          x.rows == 1 && x.yOffset == 0 && x.bytesPerRow == 297 && x.bytesWritten == 297);
    {
        // A handle of one row whose length claims more: only what the handle holds is written.
        HGLOBAL small = GlobalAlloc(GHND, 297);
        // 4000 bytes would hold 13 rows of 297, but the handle has room for one. Writing by the
        // claimed length would run past the block. The offset of 1 shows that the transfer goes on
        // from the strip before.
        x = ImageMemXfer{};
        x.memory = {TWMF_APPOWNS | TWMF_HANDLE, 4000, small};
        expect("a handle of one row given as 4000 bytes", s.call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x),
               TWRC_SUCCESS);
        check("  row 1 alone", x.rows == 1 && x.yOffset == 1 && x.bytesWritten == 297);
        GlobalFree(small);
    }
    UInt16 count = 0;
    // Ending an image early leaves the second one pending and the source in state 6, so the next
    // strips follow without another enable.
    expect("MSG_ENDXFER part way: the image is given up", pending(s, MSG_ENDXFER, count), TWRC_SUCCESS);
    check("  one image left", count == 1);
    UInt32 rows = 0, strips = 0;
    Result r;
    while ((r = strip(s, buffer, 4000, x)).rc == TWRC_SUCCESS) rows += x.rows, ++strips;
    // The last strip comes with XFERDONE, which ends the loop before its rows are added, so they
    // are counted here.
    rows += x.rows, ++strips;
    expect("the next image in strips of 4000 bytes", r, TWRC_XFERDONE);
    // A strip of 4000 bytes holds 13 whole rows (3861 bytes), and adding 12 before dividing rounds
    // up: 50 rows give 62 / 13 = 4 strips, the last with 11 rows.
    check("  all " + std::to_string(info.imageLength) + " rows in " + std::to_string(strips) + " strips",
          rows == static_cast<UInt32>(info.imageLength) && strips == (rows + 12) / 13);
    expect("a strip after the last", strip(s, buffer, 4000, x), TWRC_FAILURE, TWCC_SEQERROR);
    // State 7 still has the image: its description stays to be asked for.
    ImageInfo after{};
    // after starts zeroed, so a description left unwritten cannot pass for the earlier one.
    expect("DAT_IMAGEINFO after the last strip", s.imageInfo(after), TWRC_SUCCESS);
    check("  the same image", after.imageWidth == info.imageWidth && after.imageLength == info.imageLength &&
                                  after.bitsPerPixel == 24);
    expect("MSG_ENDXFER", pending(s, MSG_ENDXFER, count), TWRC_SUCCESS);
    check("  no image left", count == 0);
    expect("MSG_DISABLEDS", userInterface(s, MSG_DISABLEDS), TWRC_SUCCESS);
}

// A native colour image of the whole bed at 2400 dpi needs a DIB of about 2 GB, which a
// 32-bit process cannot have: the transfer fails for memory, and the source goes on.
void memoryExhausted(Session& s) {
    Capability all{0, TWON_DONTCARE16, nullptr};
    // Clears the memory mechanism and the count of two left by memorySequence; with the memory
    // mechanism still set, the native transfer would be refused for its sequence and not for
    // memory.
    s.call(DG_CONTROL, DAT_CAPABILITY, MSG_RESETALL, &all);
    setCap(s, ICAP_PIXELTYPE, TWON_ONEVALUE, oneValue(TWTY_UINT16, TWPT_RGB));
    setCap(s, ICAP_XRESOLUTION, TWON_ONEVALUE, oneValue(TWTY_FIX32, fix(2400)));
    // 8.5 by 13.5 inches at 2400 dpi is 20400 by 32400 pixels, and at three bytes each that is
    // 1,982,880,000 bytes.
    setFrame(s, 0, 0, 8.5, 13.5);
    if (!ready(s)) return;
    expect("native transfer of a 2 GB DIB", native(s), TWRC_FAILURE, TWCC_LOWMEMORY);
    UInt16 count = 0;
    expect("MSG_ENDXFER", pending(s, MSG_ENDXFER, count), TWRC_SUCCESS);
    expect("MSG_DISABLEDS", userInterface(s, MSG_DISABLEDS), TWRC_SUCCESS);
    // Comes after the disable because a reset of all capabilities is refused in state 6.
    s.call(DG_CONTROL, DAT_CAPABILITY, MSG_RESETALL, &all);
}

// With the emulator's first READ failing in the transport: the native transfer fails, the
// source stays in state 6, and after the application ends it a new scan works.
void faultNative(Session& s) {
    setFrame(s, 0, 0, 1, 1);
    if (!ready(s)) return;
    expect("native transfer of a failing scan", native(s), TWRC_FAILURE, TWCC_OPERATIONERROR);
    UInt16 count = 0;
    expect("DAT_PENDINGXFERS MSG_GET after it", pending(s, MSG_GET, count), TWRC_SUCCESS);
    check("  the image still pending (state 6)", count == 1);
    // The failed image has to be ended by the application like any other; only then can the source
    // be disabled and enabled again.
    expect("MSG_ENDXFER", pending(s, MSG_ENDXFER, count), TWRC_SUCCESS);
    expect("MSG_DISABLEDS", userInterface(s, MSG_DISABLEDS), TWRC_SUCCESS);
    if (!ready(s)) return;
    nativeImageAndDisable(s, "native transfer of the next scan");
}

// With the emulator's second READ failing: strips come until the scan fails, the transfer is
// then over, and the next scan is whole.
void faultMemory(Session& s) {
    setCap(s, ICAP_XFERMECH, TWON_ONEVALUE, oneValue(TWTY_UINT16, TWSX_MEMORY));
    // Two inches at the default 300 dpi are about 600 rows, which satisfies the demand for more
    // than 500 at the end. A grey row takes about 2550 bytes, so each buffer of 4096 carries one
    // row.
    setFrame(s, 0, 0, 8.5, 2);
    if (!ready(s)) return;
    std::vector<uint8_t> buffer(4096);
    ImageMemXfer x;
    Result r;
    int strips = 0;
    while ((r = strip(s, buffer, 4096, x)).rc == TWRC_SUCCESS) ++strips;
    expect("a strip of the failing scan", r, TWRC_FAILURE, TWCC_OPERATIONERROR);
    check("  after " + std::to_string(strips) + " good strips", strips > 0);
    // The answer changes from an operation error to a sequence error: the scan is not tried again,
    // and the application can only end the image.
    expect("a strip after the failure", strip(s, buffer, 4096, x), TWRC_FAILURE, TWCC_SEQERROR);
    UInt16 count = 0;
    expect("MSG_ENDXFER", pending(s, MSG_ENDXFER, count), TWRC_SUCCESS);
    expect("MSG_DISABLEDS", userInterface(s, MSG_DISABLEDS), TWRC_SUCCESS);
    if (!ready(s)) return;
    ImageInfo info;
    expect("DAT_IMAGEINFO of the next scan", s.imageInfo(info), TWRC_SUCCESS);
    // The strips are not counted here. x keeps the values of the last call, and its offset plus
    // its rows must equal the height of the image.
    while ((r = strip(s, buffer, 4096, x)).rc == TWRC_SUCCESS) {
    }
    expect("the next scan to its last strip", r, TWRC_XFERDONE);
    check("  ending with its last row, " + std::to_string(info.imageLength - 1),
          x.yOffset + x.rows == static_cast<UInt32>(info.imageLength) && info.imageLength > 500);
    expect("MSG_ENDXFER", pending(s, MSG_ENDXFER, count), TWRC_SUCCESS);
    expect("MSG_DISABLEDS", userInterface(s, MSG_DISABLEDS), TWRC_SUCCESS);
}

}  // namespace

// Exit codes: 0 when all checks passed, 1 when a check failed or the source could not be opened, 2
// for an unknown mode.
int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "sequences";
    Session s;
    std::string error;
    if (!s.openManager(error) || !s.openSource("Quillon flatbed", error)) {
        std::printf("FAIL %s\n", error.c_str());
        return 1;
    }
    if (mode == "sequences") {
        // The four parts share one session and each starts from the state and settings the last
        // one left, so their order matters. A part that gives up early does not disable the
        // source, so later failures may only follow from the first.
        negotiation(s);
        nativeSequence(s);
        memorySequence(s);
        memoryExhausted(s);
        expect("MSG_CLOSEDS", s.closeSource(), TWRC_SUCCESS);
        // Opened again, the source starts afresh: state 4, its defaults, a whole scan.
        check("MSG_OPENDS again " + error, s.openSource("Quillon flatbed", error));
        check("  the default transfer, native", current(s, ICAP_XFERMECH) == TWSX_NATIVE);
        setFrame(s, 0, 0, 0.5, 0.5);
        if (ready(s)) nativeImageAndDisable(s, "native transfer after reopening");
    } else if (mode == "limited") {
        // A scanner whose report has neither the colour passes nor built-in halftones.
        expect("MSG_SET ICAP_PIXELTYPE RGB",
               setCap(s, ICAP_PIXELTYPE, TWON_ONEVALUE, oneValue(TWTY_UINT16, TWPT_RGB)), TWRC_FAILURE,
               TWCC_BADVALUE);
        Session::Container c;
        expect("MSG_GET ICAP_PIXELTYPE", s.get(ICAP_PIXELTYPE, MSG_GET, c), TWRC_SUCCESS);
        UInt32 n = 0;
        // An enumeration and an array both keep their item count in the four bytes after the type.
        // If the container is too short, n stays 0 and the check fails.
        if (c.bytes.size() >= 6) std::memcpy(&n, c.bytes.data() + 2, 4);
        check("  BW and GRAY only", n == 2);
        expect("MSG_GET ICAP_HALFTONES", s.get(ICAP_HALFTONES, MSG_GET, c), TWRC_FAILURE,
               TWCC_CAPUNSUPPORTED);
        expect("MSG_GET CAP_SUPPORTEDCAPS", s.get(CAP_SUPPORTEDCAPS, MSG_GET, c), TWRC_SUCCESS);
        bool listed = false;
        if (c.bytes.size() >= 6) std::memcpy(&n, c.bytes.data() + 2, 4);
        // The second condition stops at the end of the container even if the count claims more:
        // with 10 bytes, only items 0 and 1 at offsets 6 and 8 are read.
        for (UInt32 i = 0; i < n && 6 + 2 * i + 2 <= c.bytes.size(); ++i) {
            UInt16 cap;
            std::memcpy(&cap, c.bytes.data() + 6 + 2 * i, 2);
            listed = listed || cap == ICAP_HALFTONES;
        }
        // A count above zero is required too, because an empty list would also lack the
        // capability.
        check("  without ICAP_HALFTONES", !listed && n > 0);
    } else if (mode == "close-in-6") {
        // An application that closes the source mid-transfer: the scan is stopped and the
        // source can be opened again.
        if (ready(s)) {
            ImageInfo info;
            expect("DAT_IMAGEINFO", s.imageInfo(info), TWRC_SUCCESS);
            // Closes straight from state 6, with neither MSG_ENDXFER nor MSG_DISABLEDS first, so
            // the source has to give up the image and the enable by itself.
            expect("MSG_CLOSEDS in state 6", s.closeSource(), TWRC_SUCCESS);
            check("MSG_OPENDS again " + error, s.openSource("Quillon flatbed", error));
            if (ready(s)) expect("native transfer", native(s), TWRC_XFERDONE);
        }
    } else if (mode == "fault-native") {
        faultNative(s);
    } else if (mode == "fault-memory") {
        faultMemory(s);
    } else {
        std::printf("unknown mode %s\n", mode.c_str());
        return 2;
    }
    std::printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
