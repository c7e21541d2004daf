// The TWAIN protocol as the source and our clients use it: types, triplets and codes,
// written from the published protocol (2.x semantics, 1.x compatible). Only what this
// project speaks is declared. Structures have TWAIN's 2-byte packing on 32-bit Windows.
#ifndef QUILLON_TW_PROTOCOL_H
#define QUILLON_TW_PROTOCOL_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
// The callee pops the arguments, so both sides must agree on this convention or the stack is left
// unbalanced.
#define TW_CALL __stdcall
#else
#define TW_CALL __attribute__((stdcall))
#endif

namespace tw {

using UInt8 = uint8_t;
using Int16 = int16_t;
using UInt16 = uint16_t;
using Int32 = int32_t;
using UInt32 = uint32_t;
using Bool = uint16_t;
using Handle = void*;
using MemRef = void*;

#pragma pack(push, 2)

// The 34 bytes include the terminator, the same item space that setString() allocates.
struct Str32 {
    char text[34];
};

// The value is whole + frac / 65536. Only whole carries a sign and frac always adds, so -0.5 is
// whole -1 with frac 32768.
struct Fix32 {
    Int16 whole;
    UInt16 frac;
};

struct Version {
    UInt16 majorNum;
    UInt16 minorNum;
    UInt16 language;
    UInt16 country;
    char info[34];
};

// Two-byte packing puts supportedGroups at 4 + 42 + 2 + 2 = 50; natural alignment would move it to
// 52 and shift the names after it.
struct Identity {
    UInt32 id;
    Version version;
    UInt16 protocolMajor;
    UInt16 protocolMinor;
    UInt32 supportedGroups;
    char manufacturer[34];
    char productFamily[34];
    char productName[34];
};

struct UserInterface {
    Bool showUI;
    Bool modalUI;
    Handle parent;
};

struct PendingXfers {
    UInt16 count;
    UInt32 endOfJob;
};

// event points to the Windows MSG being offered; message is the answer, which the source sets to
// MSG_XFERREADY or MSG_CLOSEDSREQ when it has something to signal.
struct Event {
    MemRef event;
    UInt16 message;
};

struct Status {
    UInt16 conditionCode;
    UInt16 data;
};

// container is a memory handle, not a pointer, and must be locked before use. The client frees it
// in both directions: its own after MSG_SET, the source's after a query.
struct Capability {
    UInt16 cap;
    UInt16 conType;
    Handle container;
};

// An item longer than four bytes, such as a string, starts at item and runs past the end of this
// structure, so the allocation must be sized for it.
struct OneValue {
    UInt16 itemType;
    UInt32 item;
};

// itemList marks where numItems packed items begin, and the two indexes count from zero. Three
// UInt16 items make a container of 14 + 3 * 2 = 20 bytes.
struct Enumeration {
    UInt16 itemType;
    UInt32 numItems;
    UInt32 currentIndex;
    UInt32 defaultIndex;
    UInt8 itemList[1];
};

// The five values are raw 32-bit items read according to itemType; for TWTY_FIX32 each goes
// through fixFromBits().
struct Range {
    UInt16 itemType;
    UInt32 minValue;
    UInt32 maxValue;
    UInt32 stepSize;
    UInt32 defaultValue;
    UInt32 currentValue;
};

struct Array {
    UInt16 itemType;
    UInt32 numItems;
    UInt8 itemList[1];
};

struct Frame {
    Fix32 left;
    Fix32 top;
    Fix32 right;
    Fix32 bottom;
};

struct ImageLayout {
    Frame frame;
    UInt32 documentNumber;
    UInt32 pageNumber;
    UInt32 frameNumber;
};

struct ImageInfo {
    Fix32 xResolution;
    Fix32 yResolution;
    Int32 imageWidth;
    Int32 imageLength;
    Int16 samplesPerPixel;
    Int16 bitsPerSample[8];
    Int16 bitsPerPixel;
    Bool planar;
    Int16 pixelType;
    UInt16 compression;
};

// flags tells who owns the buffer and whether theMem is a pointer or a handle that has to be
// locked first.
struct Memory {
    UInt32 flags;
    UInt32 length;
    MemRef theMem;
};

// The caller fills in memory and the source reports the rest. bytesPerRow may include padding, and
// yOffset places the strip within the image.
struct ImageMemXfer {
    UInt16 compression;
    UInt32 bytesPerRow;
    UInt32 columns;
    UInt32 rows;
    UInt32 xOffset;
    UInt32 yOffset;
    UInt32 bytesWritten;
    Memory memory;
};

struct SetupMemXfer {
    UInt32 minBufSize;
    UInt32 maxBufSize;
    UInt32 preferred;
};

using DsmEntryProc = UInt16(TW_CALL*)(Identity* origin, Identity* dest, UInt32 dg, UInt16 dat, UInt16 msg,
                                      MemRef data);

using MemAllocateProc = Handle(TW_CALL*)(UInt32 size);
using MemFreeProc = void(TW_CALL*)(Handle handle);
using MemLockProc = MemRef(TW_CALL*)(Handle handle);
using MemUnlockProc = void(TW_CALL*)(Handle handle);

// The 2.x manager's entry and memory functions, passed with DAT_ENTRYPOINT. The function pointers
// must keep this order, as they are found by position.
struct EntryPoint {
    UInt32 size;
    DsmEntryProc dsmEntry;
    MemAllocateProc memAllocate;
    MemFreeProc memFree;
    MemLockProc memLock;
    MemUnlockProc memUnlock;
};

#pragma pack(pop)

static_assert(sizeof(Identity) == 156);
static_assert(offsetof(Identity, supportedGroups) == 50);
static_assert(sizeof(OneValue) == 6);
// Checked by offset because sizeof is 16 here: the one placeholder byte is padded to the two-byte
// alignment. Container sizes must be computed from 14.
static_assert(offsetof(Enumeration, itemList) == 14);
static_assert(sizeof(Range) == 22);
static_assert(offsetof(Array, itemList) == 6);
static_assert(sizeof(ImageLayout) == 28);
static_assert(sizeof(ImageInfo) == 42);
static_assert(sizeof(ImageMemXfer) == 38);
static_assert(sizeof(PendingXfers) == 6);
// Holds only with four-byte pointers, 2 + 2 + 4; a 64-bit build would stop here.
static_assert(sizeof(Capability) == 8);
static_assert(sizeof(EntryPoint) == 24);

// Data groups, and the 2.x flags of Identity::supportedGroups.
constexpr UInt32 DG_CONTROL = 0x0001;
constexpr UInt32 DG_IMAGE = 0x0002;
// The DF_ flags share the supportedGroups field with the DG_ bits, so they are combined with them
// by OR.
constexpr UInt32 DF_DSM2 = 0x10000000;
constexpr UInt32 DF_APP2 = 0x20000000;
constexpr UInt32 DF_DS2 = 0x40000000;

// Data argument types.
constexpr UInt16 DAT_NULL = 0x0000;
constexpr UInt16 DAT_CAPABILITY = 0x0001;
constexpr UInt16 DAT_EVENT = 0x0002;
constexpr UInt16 DAT_IDENTITY = 0x0003;
constexpr UInt16 DAT_PARENT = 0x0004;
constexpr UInt16 DAT_PENDINGXFERS = 0x0005;
constexpr UInt16 DAT_SETUPMEMXFER = 0x0006;
constexpr UInt16 DAT_SETUPFILEXFER = 0x0007;
constexpr UInt16 DAT_STATUS = 0x0008;
constexpr UInt16 DAT_USERINTERFACE = 0x0009;
constexpr UInt16 DAT_XFERGROUP = 0x000a;
constexpr UInt16 DAT_IMAGEINFO = 0x0101;
constexpr UInt16 DAT_IMAGELAYOUT = 0x0102;
constexpr UInt16 DAT_IMAGEMEMXFER = 0x0103;
constexpr UInt16 DAT_IMAGENATIVEXFER = 0x0104;
constexpr UInt16 DAT_IMAGEFILEXFER = 0x0105;
constexpr UInt16 DAT_ENTRYPOINT = 0x0403;

// Messages.
constexpr UInt16 MSG_NULL = 0x0000;
constexpr UInt16 MSG_GET = 0x0001;
constexpr UInt16 MSG_GETCURRENT = 0x0002;
constexpr UInt16 MSG_GETDEFAULT = 0x0003;
constexpr UInt16 MSG_GETFIRST = 0x0004;
constexpr UInt16 MSG_GETNEXT = 0x0005;
constexpr UInt16 MSG_SET = 0x0006;
constexpr UInt16 MSG_RESET = 0x0007;
constexpr UInt16 MSG_QUERYSUPPORT = 0x0008;
constexpr UInt16 MSG_XFERREADY = 0x0101;
constexpr UInt16 MSG_CLOSEDSREQ = 0x0102;
constexpr UInt16 MSG_OPENDSM = 0x0301;
constexpr UInt16 MSG_CLOSEDSM = 0x0302;
constexpr UInt16 MSG_OPENDS = 0x0401;
constexpr UInt16 MSG_CLOSEDS = 0x0402;
constexpr UInt16 MSG_DISABLEDS = 0x0501;
constexpr UInt16 MSG_ENABLEDS = 0x0502;
constexpr UInt16 MSG_ENABLEDSUIONLY = 0x0503;
constexpr UInt16 MSG_PROCESSEVENT = 0x0601;
constexpr UInt16 MSG_ENDXFER = 0x0701;
constexpr UInt16 MSG_STOPFEEDER = 0x0702;
constexpr UInt16 MSG_RESETALL = 0x0a01;

// Return codes.
constexpr UInt16 TWRC_SUCCESS = 0;
constexpr UInt16 TWRC_FAILURE = 1;
// The request was carried out only in part or with changed values; Session::call() then asks for
// the condition code, as for a failure.
constexpr UInt16 TWRC_CHECKSTATUS = 2;
constexpr UInt16 TWRC_CANCEL = 3;
constexpr UInt16 TWRC_DSEVENT = 4;
constexpr UInt16 TWRC_NOTDSEVENT = 5;
// The success code of an image transfer; TWRC_SUCCESS from a memory transfer means that more
// strips follow.
constexpr UInt16 TWRC_XFERDONE = 6;
constexpr UInt16 TWRC_ENDOFLIST = 7;

// Condition codes.
constexpr UInt16 TWCC_SUCCESS = 0;
constexpr UInt16 TWCC_BUMMER = 1;
constexpr UInt16 TWCC_LOWMEMORY = 2;
constexpr UInt16 TWCC_NODS = 3;
constexpr UInt16 TWCC_MAXCONNECTIONS = 4;
constexpr UInt16 TWCC_OPERATIONERROR = 5;
constexpr UInt16 TWCC_BADCAP = 6;
constexpr UInt16 TWCC_BADPROTOCOL = 9;
constexpr UInt16 TWCC_BADVALUE = 10;
constexpr UInt16 TWCC_SEQERROR = 11;
constexpr UInt16 TWCC_BADDEST = 12;
constexpr UInt16 TWCC_CAPUNSUPPORTED = 13;
constexpr UInt16 TWCC_CAPBADOPERATION = 14;
constexpr UInt16 TWCC_CAPSEQERROR = 15;

// Containers.
constexpr UInt16 TWON_ARRAY = 3;
constexpr UInt16 TWON_ENUMERATION = 4;
constexpr UInt16 TWON_ONEVALUE = 5;
constexpr UInt16 TWON_RANGE = 6;
constexpr UInt16 TWON_DONTCARE16 = 0xffff;

// Item types.
constexpr UInt16 TWTY_INT16 = 1;
constexpr UInt16 TWTY_INT32 = 2;
constexpr UInt16 TWTY_UINT16 = 4;
constexpr UInt16 TWTY_UINT32 = 5;
constexpr UInt16 TWTY_BOOL = 6;
constexpr UInt16 TWTY_FIX32 = 7;
constexpr UInt16 TWTY_FRAME = 8;
constexpr UInt16 TWTY_STR32 = 9;

// Capabilities.
constexpr UInt16 CAP_XFERCOUNT = 0x0001;
constexpr UInt16 ICAP_COMPRESSION = 0x0100;
constexpr UInt16 ICAP_PIXELTYPE = 0x0101;
constexpr UInt16 ICAP_UNITS = 0x0102;
constexpr UInt16 ICAP_XFERMECH = 0x0103;
constexpr UInt16 CAP_SUPPORTEDCAPS = 0x1005;
constexpr UInt16 CAP_INDICATORS = 0x100b;
constexpr UInt16 CAP_UICONTROLLABLE = 0x100e;
constexpr UInt16 ICAP_BRIGHTNESS = 0x1101;
constexpr UInt16 ICAP_CONTRAST = 0x1103;
constexpr UInt16 ICAP_HALFTONES = 0x1109;
constexpr UInt16 ICAP_PHYSICALWIDTH = 0x1111;
constexpr UInt16 ICAP_PHYSICALHEIGHT = 0x1112;
constexpr UInt16 ICAP_XRESOLUTION = 0x1118;
constexpr UInt16 ICAP_YRESOLUTION = 0x1119;
constexpr UInt16 ICAP_BITORDER = 0x111c;
constexpr UInt16 ICAP_PIXELFLAVOR = 0x111f;
constexpr UInt16 ICAP_PLANARCHUNKY = 0x1120;
constexpr UInt16 ICAP_THRESHOLD = 0x1123;
constexpr UInt16 ICAP_BITDEPTH = 0x112b;

// MSG_QUERYSUPPORT bits.
constexpr Int32 TWQC_GET = 0x0001;
constexpr Int32 TWQC_SET = 0x0002;
constexpr Int32 TWQC_GETDEFAULT = 0x0004;
constexpr Int32 TWQC_GETCURRENT = 0x0008;
constexpr Int32 TWQC_RESET = 0x0010;

// Values.
constexpr UInt16 TWPT_BW = 0;
constexpr UInt16 TWPT_GRAY = 1;
constexpr UInt16 TWPT_RGB = 2;
constexpr UInt16 TWUN_INCHES = 0;
constexpr UInt16 TWUN_CENTIMETERS = 1;
constexpr UInt16 TWUN_PICAS = 2;
constexpr UInt16 TWUN_POINTS = 3;
constexpr UInt16 TWUN_TWIPS = 4;
constexpr UInt16 TWUN_PIXELS = 5;
constexpr UInt16 TWUN_MILLIMETERS = 6;
constexpr UInt16 TWSX_NATIVE = 0;
constexpr UInt16 TWSX_FILE = 1;
constexpr UInt16 TWSX_MEMORY = 2;
constexpr UInt16 TWCP_NONE = 0;
// Chocolate means 0 is black, the flavour memoryTransfer() expects when it inverts black and white
// rows.
constexpr UInt16 TWPF_CHOCOLATE = 0;
constexpr UInt16 TWPF_VANILLA = 1;
constexpr UInt16 TWPC_CHUNKY = 0;
constexpr UInt16 TWPC_PLANAR = 1;
constexpr UInt16 TWBO_LSBFIRST = 0;
constexpr UInt16 TWBO_MSBFIRST = 1;
// Ownership is combined with one kind of reference: the client sends 0x0009 for a pointer and
// 0x0011 for a handle.
constexpr UInt32 TWMF_APPOWNS = 0x0001;
constexpr UInt32 TWMF_POINTER = 0x0008;
constexpr UInt32 TWMF_HANDLE = 0x0010;
constexpr UInt16 TWLG_ENGLISH_USA = 13;
constexpr UInt16 TWCY_USA = 1;

// Fix32 from and to thousandths (the source keeps every length and value in thousandths).
inline Fix32 fixFromMilli(int32_t milli) {
    // whole + frac / 65536, rounded to the nearest 1/65536.
    int64_t scaled = (static_cast<int64_t>(milli) * 65536 + (milli >= 0 ? 500 : -500)) / 1000;
    // The division truncates towards zero, so the 500 added above takes the sign of milli. 25400
    // gives scaled 1664614, that is whole 25 and frac 26214.
    Fix32 f;
    f.whole = static_cast<Int16>(scaled >> 16);
    f.frac = static_cast<UInt16>(scaled & 0xffff);
    return f;
}

// Rounds to the nearest thousandth, so values from fixFromMilli() come back unchanged. For whole
// 25, frac 26214 plain truncation would give 25399; adding half of 65536 first gives 25400.
inline int32_t milliFromFix(Fix32 f) {
    int64_t scaled = static_cast<int64_t>(f.whole) * 65536 + f.frac;
    return static_cast<int32_t>((scaled * 1000 + (scaled >= 0 ? 32768 : -32768)) / 65536);
}

// Puts whole in the low half and frac in the high half, the layout Fix32 has in little-endian
// memory, so 1.5 becomes 0x80000001. The cast to UInt16 stops a negative whole from sign-extending
// over frac: -0.5 becomes 0x8000ffff.
inline UInt32 fixBits(Fix32 f) {
    return static_cast<UInt32>(static_cast<UInt16>(f.whole)) | static_cast<UInt32>(f.frac) << 16;
}

// Exact inverse of fixBits(); the cast to Int16 restores the sign, so 0x8000ffff gives whole -1
// and frac 32768.
inline Fix32 fixFromBits(UInt32 bits) {
    Fix32 f;
    f.whole = static_cast<Int16>(bits & 0xffff);
    f.frac = static_cast<UInt16>(bits >> 16);
    return f;
}

}  // namespace tw

#endif
