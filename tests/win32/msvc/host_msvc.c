/* A host as other Windows compilers build it: MSVC's ABI and packing rules (clang in MSVC
 * mode), no C runtime, KERNEL32 only, linked against the MSVC-style quillon32.lib. It
 * identifies the 300-dpi emulated scanner, reads the capability report and the defaults
 * field by field, and runs a three-pass colour scan widened to 600 dpi, checking what
 * comes back at each step. */
#include "quillon.h"

/* Declared by hand in place of windows.h. The __stdcall must stay: in 32-bit code the callee pops
   the arguments, and a mismatch would upset the stack. */
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

/* The compiler may call these for block copies and clears; there is no C runtime to supply them. */
void* memset(void* to, int value, size_t size) {
    unsigned char* p = (unsigned char*)to;
    while (size--) *p++ = (unsigned char)value;
    return to;
}
void* memcpy(void* to, const void* from, size_t size) {
    unsigned char* p = (unsigned char*)to;
    const unsigned char* q = (const unsigned char*)from;
    while (size--) *p++ = *q++;
    return to;
}

/* Counts the length itself, as there is no strlen here; handle number -11 is STD_OUTPUT_HANDLE. */
static void say(const char* text) {
    unsigned long length = 0, written = 0;
    while (text[length]) ++length;
    WriteFile(GetStdHandle((unsigned long)-11), text, length, &written, 0);
}

/* Fills the buffer from its end towards its start: -42 stores '2', then '4', then '-'. The do loop
   runs at least once, so 0 prints as "0". A 32-bit long needs at most ten digits, a sign and the
   terminator, which 16 bytes hold. */
static void sayNumber(const char* label, long value) {
    char digits[16];
    int at = 15;
    /* Negated in unsigned arithmetic, which is defined for the most negative long as well, whose
       magnitude no long can hold. */
    unsigned long magnitude = value < 0 ? 0ul - (unsigned long)value : (unsigned long)value;
    digits[at] = 0;
    do {
        digits[--at] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[--at] = '-';
    say(label);
    say(digits + at);
    say("\n");
}

static int failures;

/* A mismatch is counted and the run goes on, so that one run can report several; run() decides
   where it must stop. */
static void expect(const char* what, long got, long wanted) {
    if (got == wanted) return;
    say("FAIL ");
    say(what);
    sayNumber(": got ", got);
    sayNumber("  wanted ", wanted);
    ++failures;
}

/* Static storage because the three channels take about 2.6 MB (3 x 182 x 4802), more than the
   usual 1 MB stack. */
enum { kWidth = 4802, kLines = 182 };
static unsigned char channels[3][kLines][kWidth];
static int32_t listA[QUILLON_LIST_A_ENTRIES], listB[QUILLON_LIST_B_ENTRIES], listC[QUILLON_LIST_C_ENTRIES];
static unsigned short resolutions[QUILLON_RESOLUTION_LIST_ENTRIES];
static unsigned char halftones[QUILLON_HALFTONE_LIST_BYTES];

static int run(void) {
    QuillonDeviceInfoBlock info;
    QuillonCapabilityBlock caps;
    QuillonScanAttributeBlock scan;
    QuillonImageRequestBlock request;
    int c;
    unsigned long differing = 0;
    unsigned x;

    memset(&info, 0, sizeof info);
    /* A marker that the driver has to leave as it is; it is compared after the call. */
    info.header.callerWord = 0xBEEF;
    vInitializeScanner(&info);
    expect("initialise status", info.header.status, QUILLON_STATUS_SUCCESS);
    if (info.header.status != QUILLON_STATUS_SUCCESS) return 1;
    expect("caller's word", info.header.callerWord, 0xBEEF);
    expect("model", info.modelId, QUILLON_MODEL_300);
    expect("revision", info.productRevision, 0x0100);
    expect("list A count", info.listACount, QUILLON_LIST_A_ENTRIES);
    expect("list B count", info.listBCount, QUILLON_LIST_B_ENTRIES);
    expect("list C count", info.listCCount, QUILLON_LIST_C_ENTRIES);
    expect("resolution count", info.resolutionListCount, QUILLON_RESOLUTION_LIST_ENTRIES);
    expect("halftone count", info.halftoneListCount, QUILLON_HALFTONE_PATTERNS);

    memset(&caps, 0, sizeof caps);
    /* The caller owns the lists and the driver fills them in. The arrays take their sizes from the
       header's constants, the same ones the reported counts were compared with above. */
    caps.listA = listA;
    caps.listB = listB;
    caps.listC = listC;
    caps.resolutionList = resolutions;
    caps.halftoneList = halftones;
    vScannerCapability(&caps);
    expect("capability status", caps.header.status, QUILLON_STATUS_SUCCESS);
    expect("list A first", listA[0], -42);
    expect("list A last", listA[QUILLON_LIST_A_ENTRIES - 1], 49);
    expect("list C last", listC[QUILLON_LIST_C_ENTRIES - 1], 699);
    expect("resolution 100", resolutions[32], 100);
    expect("last resolution", resolutions[QUILLON_RESOLUTION_LIST_ENTRIES - 1], 2400);
    expect("native resolution", caps.nativeHorizontalResolution, 300);
    expect("size unit", caps.sizeUnit, 1000);
    expect("max width", caps.maxWidth, 8500);
    expect("max height", caps.maxHeight, 13500);
    expect("fixed word E", caps.fixedWordE, 31);
    /* Two bytes per pattern, counted from 0: pair 4 is bytes 8 and 9, and the size is the second. */
    expect("halftone pair 4 size", halftones[9], 0x66);

    /* Filled with a pattern, not cleared, so that a field the driver fails to write shows up. In a
       cleared block the checks for 0 below would pass by themselves. */
    memset(&scan, 0xA5, sizeof scan);
    vDefaultAttribute(&scan);
    expect("defaults status", scan.header.status, QUILLON_STATUS_SUCCESS);
    /* The full area at 300 dpi: 8500 thousandths of an inch give 2550 samples, and 13500 give 4050
       lines. */
    expect("default width", scan.lineWidth, 2550);
    expect("default lines", scan.lineCount, 4050);
    expect("default mode", scan.mode, QUILLON_MODE_MONO);
    expect("default bits", scan.bitsPerSample, 8);
    expect("default resolution", scan.resolution, 300);
    expect("default window height", scan.windowHeight, 13500);
    expect("default spare long", (long)scan.spareLong, 0);
    expect("default page code", scan.pageCodeWord, 1);
    expect("default tone table", scan.toneTable == 0, 1);

    /* The chart's colour patches, 0.2 to 8.2 inches across, 1.7 to 2.0 down, at 600 dpi. */
    scan.mode = QUILLON_MODE_COLOUR_THREE_PASS;
    scan.resolution = 600;
    scan.windowLeft = 200;
    scan.windowTop = 1700;
    scan.windowWidth = 8000;
    scan.windowHeight = 300;
    vScannerStartScan(&scan);
    expect("start status", scan.header.status, QUILLON_STATUS_SUCCESS);
    /* The start call writes the real geometry back into the block. The window alone comes to 4800
       x 180 (8000 x 600 / 1000 and 300 x 600 / 1000); the driver is expected to report two more
       each way. */
    expect("pass width", scan.lineWidth, kWidth);
    expect("pass lines", scan.lineCount, kLines);
    /* The channel arrays are sized for exactly this geometry, so no line may be fetched after a
       mismatch. */
    if (failures) return 1;

    memset(&request, 0, sizeof request);
    /* One start call serves all three passes: the loop just keeps asking for lines, and the driver
       moves on to the next channel. */
    for (c = 0; c < 3; ++c) {
        long done = 0;
        while (done < kLines) {
            request.outputBuffer = channels[c][done];
            /* 182 is no multiple of 25: after seven full calls 7 lines are left, so the eighth
               asks for more than there are and has to come back short. */
            request.linesRequested = 25;
            vScannerGetImage(&request);
            expect("get image status", request.header.status, QUILLON_STATUS_LINES_DELIVERED);
            /* A count of zero would keep this loop going for ever, so it ends the run. */
            if (request.header.status != QUILLON_STATUS_LINES_DELIVERED || request.linesDelivered <= 0)
                return 1;
            done += request.linesDelivered;
            expect("lines left", request.linesLeft, kLines - done);
        }
    }
    /* One call too many, to see that the driver closes the scan by itself after the last line of
       the third pass. */
    request.outputBuffer = channels[0][0];
    vScannerGetImage(&request);
    expect("after the third pass", request.header.status, QUILLON_STATUS_NO_SCAN);

    /* Compares the first and third channels along the middle line, 91. Over 480 of the 4802 pixels
       must differ by more than 100, which fails if each pass brought the same channel. */
    for (x = 0; x < kWidth; ++x) {
        int d = channels[0][kLines / 2][x] - channels[2][kLines / 2][x];
        if (d > 100 || d < -100) ++differing;
    }
    sayNumber("pixels where red and blue differ: ", (long)differing);
    expect("channels differ", differing > kWidth / 10, 1);
    return failures != 0;
}

/* The entry point itself, with no runtime around it to turn a return value into an exit code;
   hence ExitProcess. */
void __cdecl hostStart(void) {
    int result = run();
    say(result ? "MSVC-mode host failed\n" : "MSVC-mode host passed\n");
    ExitProcess((unsigned)result);
}
