/* Quillon: host interface of the QUILLON32 scanner driver.
 *
 * Every export takes one pointer to a parameter block that the host owns and reports its
 * outcome only in the block's status field. Blocks are packed, little-endian, with 32-bit
 * pointers; the offsets below are checked at compile time. Call one export at a time.
 * Works from C (C89 on) and C++, with MinGW, MSVC, clang and GCC; docs/host-guide.md
 * explains the call sequence. */
#ifndef QUILLON_H
#define QUILLON_H

/* The release this header belongs to: the DLL's version resource carries the same. */
#define QUILLON_VERSION_MAJOR 0
#define QUILLON_VERSION_MINOR 1
#define QUILLON_VERSION_PATCH 0
#define QUILLON_VERSION "0.1.0"
/* One number for comparisons: 10000 * major + 100 * minor + patch. */
#define QUILLON_VERSION_NUMBER \
    (QUILLON_VERSION_MAJOR * 10000 + QUILLON_VERSION_MINOR * 100 + QUILLON_VERSION_PATCH)

/* Everything below assumes 32-bit x86: one error instead of a page of layout failures. */
#if !defined(__i386__) && !defined(_M_IX86)
#error "quillon.h: QUILLON32.dll is 32-bit x86 only; build the host for 32-bit x86 (gcc -m32, i686-...)"
#else

#include <stddef.h>

#if defined(_MSC_VER) && _MSC_VER < 1600
typedef unsigned char uint8_t;
typedef unsigned short uint16_t;
typedef int int32_t;
typedef unsigned int uint32_t;
#else
#include <stdint.h>
#endif

#if defined(_WIN32)
#define QUILLON_CALL __stdcall
#else
#define QUILLON_CALL __attribute__((stdcall))
#endif

/* Compile-time layout checks: static_assert in C++11, _Static_assert in C11, and a negative
 * array size elsewhere (older C, MSVC's C without /std:c11). */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1600))
#define QUILLON_STATIC_ASSERT(condition, what) static_assert(condition, what)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define QUILLON_STATIC_ASSERT(condition, what) _Static_assert(condition, what)
#else
#define QUILLON_ASSERT_JOIN2(a, b) a##b
#define QUILLON_ASSERT_JOIN(a, b) QUILLON_ASSERT_JOIN2(a, b)
#define QUILLON_STATIC_ASSERT(condition, what) \
    typedef char QUILLON_ASSERT_JOIN(quillonLayoutCheck, __LINE__)[(condition) ? 1 : -1]
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Statuses: the value an export leaves in header.status ---- */

/* The library's own. */
#define QUILLON_STATUS_SUCCESS 1                 /* done; vScannerGetImage: scan active, no lines left */
#define QUILLON_STATUS_LINES_DELIVERED 0         /* vScannerGetImage placed linesDelivered lines */
#define QUILLON_STATUS_DATA_TIMEOUT (-1002)      /* the scanner did not get data ready in time */
#define QUILLON_STATUS_NO_SCAN (-1003)           /* no scan active, or no output buffer */
#define QUILLON_STATUS_TRANSPORT_FAILURE (-1004) /* the transport failed a command */
#define QUILLON_STATUS_MODEL_CHANGED (-1005)     /* another model than the one identified */
#define QUILLON_STATUS_NOT_SUPPORTED (-1006)     /* not a scanner of a supported model */
#define QUILLON_STATUS_OUT_OF_MEMORY (-1007)     /* a scan buffer could not be obtained */
#define QUILLON_STATUS_NOT_IDENTIFIED (-1008)    /* no successful vInitializeScanner yet */
#define QUILLON_STATUS_BUSY_TIMEOUT (-1009)      /* the scanner stayed busy for 300 s */
#define QUILLON_STATUS_BAD_PATTERN (-1010)       /* halftone index above 11 or pattern side above 15 */
#define QUILLON_STATUS_BAD_GEOMETRY (-1011)      /* the pass's lines cannot be delivered */
#define QUILLON_STATUS_BAD_SAMPLE_WIDTH (-1012)  /* two-byte samples the scanner cannot be asked for */
#define QUILLON_STATUS_BAD_CHANNEL_VALUE (-1013) /* a channel value that would reach the scanner changed */

/* The scanner's check conditions, decoded from its sense data: a class (sense byte 0,
 * 0x80 to 0x84) and within it the first detail bit set (byte 1 or 2). Any other status,
 * from -32768 to 32767, is a result of the transport passed on. */
#define QUILLON_SENSE_FIRST (-1)                 /* highest sense status */
#define QUILLON_SENSE_LAST (-401)                /* lowest sense status */
#define QUILLON_SENSE_80 (-1)                    /* class 0x80 */
#define QUILLON_SENSE_81 (-2)                    /* class 0x81, no known detail bit */
#define QUILLON_SENSE_82 (-3)                    /* class 0x82, no known detail bit */
#define QUILLON_SENSE_83 (-4)                    /* class 0x83, no known detail bit */
#define QUILLON_SENSE_84 (-5)                    /* class 0x84, no known detail bit */
#define QUILLON_SENSE_UNKNOWN_CLASS (-6)         /* sense byte 0 outside 0x80 to 0x84 */
#define QUILLON_SENSE_81_B1_01 (-100)            /* class 0x81, byte 1 bit 0x01 */
#define QUILLON_SENSE_81_B1_02 (-101)            /* class 0x81, byte 1 bit 0x02 */
#define QUILLON_SENSE_82_B1_01 (-200)            /* class 0x82, byte 1 bit 0x01 */
#define QUILLON_SENSE_82_B1_02 (-201)            /* class 0x82, byte 1 bit 0x02 */
#define QUILLON_SENSE_82_B1_04 (-202)            /* class 0x82, byte 1 bit 0x04 */
#define QUILLON_SENSE_82_B1_10 (-203)            /* class 0x82, byte 1 bit 0x10 */
#define QUILLON_SENSE_82_B1_20 (-204)            /* class 0x82, byte 1 bit 0x20 */
#define QUILLON_SENSE_82_B1_40 (-205)            /* class 0x82, byte 1 bit 0x40 */
#define QUILLON_SENSE_82_B1_80 (-206)            /* class 0x82, byte 1 bit 0x80 */
#define QUILLON_SENSE_82_B2_01 (-207)            /* class 0x82, byte 2 bit 0x01 */
#define QUILLON_SENSE_83_B1_01 (-300)            /* class 0x83, byte 1 bit 0x01 */
#define QUILLON_SENSE_83_B1_02 (-301)            /* class 0x83, byte 1 bit 0x02 */
#define QUILLON_SENSE_83_B1_04 (-302)            /* class 0x83, byte 1 bit 0x04 */
#define QUILLON_SENSE_83_B1_08 (-303)            /* class 0x83, byte 1 bit 0x08 */
#define QUILLON_SENSE_83_B1_10 (-304)            /* class 0x83, byte 1 bit 0x10 */
#define QUILLON_SENSE_83_B1_20 (-305)            /* class 0x83, byte 1 bit 0x20 */
#define QUILLON_SENSE_83_B1_40 (-306)            /* class 0x83, byte 1 bit 0x40 */
#define QUILLON_SENSE_83_B1_80 (-307)            /* class 0x83, byte 1 bit 0x80 */
#define QUILLON_SENSE_83_B2_01 (-308)            /* class 0x83, byte 2 bit 0x01 */
#define QUILLON_SENSE_83_B2_02 (-309)            /* class 0x83, byte 2 bit 0x02 */
#define QUILLON_SENSE_83_B2_04 (-310)            /* class 0x83, byte 2 bit 0x04 */
#define QUILLON_SENSE_83_B2_08 (-311)            /* class 0x83, byte 2 bit 0x08 */
#define QUILLON_SENSE_83_B2_10 (-312)            /* class 0x83, byte 2 bit 0x10 */
#define QUILLON_SENSE_84_B1_01 (-400)            /* class 0x84, byte 1 bit 0x01 */
#define QUILLON_SENSE_84_B1_04 (-401)            /* class 0x84, byte 1 bit 0x04 */

/* ---- Device info block ---- */

#define QUILLON_MODEL_300 21 /* modelId of the 300-dpi class */
#define QUILLON_MODEL_600 9  /* modelId of the 600-dpi class */

/* ---- Capability block ---- */

#define QUILLON_LIST_A_ENTRIES 14              /* listA: -42 to 49 in steps of 7 */
#define QUILLON_LIST_B_ENTRIES 201             /* listB: -100 to 100 in steps of 1 */
#define QUILLON_LIST_C_ENTRIES 240             /* listC: -18 to 699 in steps of 3 */
#define QUILLON_RESOLUTION_LIST_ENTRIES 250    /* resolutionList, both classes */
#define QUILLON_HALFTONE_PATTERNS 12           /* built-in patterns 0 to 11 */
#define QUILLON_HALFTONE_LIST_BYTES 24         /* halftoneList: a {number, size code} pair each */
#define QUILLON_CAPABILITY_ALTERNATE_AREA 0x08 /* optionBits in: report the alternate area's size */
#define QUILLON_CAP_MODE_CHANNELS 0x000E       /* modeBits: the three colour channels */
#define QUILLON_CAP_HALFTONE_PATTERNS 0x0002   /* halftoneBits: built-in patterns listed */
#define QUILLON_CAP_TONE_TABLE 0x0008          /* toneBits: the scanner takes a tone table */

/* ---- Scan attribute block ---- */

/* mode, bits 0-3 (any other value scans one monochrome pass). */
#define QUILLON_MODE_MONO 1                    /* one grey or bi-level pass */
#define QUILLON_MODE_CHANNEL1 2                /* colour channel 1 alone */
#define QUILLON_MODE_CHANNEL2 4                /* colour channel 2 alone */
#define QUILLON_MODE_CHANNEL3 8                /* colour channel 3 alone */
#define QUILLON_MODE_COLOUR_THREE_PASS 14      /* channels 1, 2 and 3 as three images */
#define QUILLON_MODE_NUMBER_MASK 0x0F          /* the bits of mode that pick the mode */
#define QUILLON_MODE_BIT7 0x80                 /* passed on to the scan command */

/* modeFlags bits. */
#define QUILLON_MODEFLAG_MONO_OPTION 0x02      /* the scanner's monochrome option, where installed */
#define QUILLON_MODEFLAG_ALTERNATE_AREA 0x04   /* limit the window to the alternate area */

/* halftoneKind values (any other value selects built-in pattern halftoneIndex). */
#define QUILLON_HALFTONE_THRESHOLD 1           /* bi-level by a fixed threshold */
#define QUILLON_HALFTONE_BUILT_IN 2            /* dithered with built-in pattern halftoneIndex */
#define QUILLON_HALFTONE_CUSTOM 4              /* dithered with customPattern */
#define QUILLON_MAX_CUSTOM_PATTERN_SIDE 15     /* largest customPatternSize */

/* toneFlags bits. */
#define QUILLON_TONE_SHADOW 0x0001             /* toneLevels holds shadow levels */
#define QUILLON_TONE_MIDPOINT 0x0002           /* toneLevels holds midpoint levels */
#define QUILLON_TONE_HIGHLIGHT 0x0004          /* toneLevels holds highlight levels */
#define QUILLON_TONE_TABLE 0x0008              /* toneTable is given */
#define QUILLON_TONE_OPTION_02 0x0020          /* scan options bit 0x02 */
#define QUILLON_TONE_EXTENDED_03 0x0040        /* extended settings byte 3 */
#define QUILLON_TONE_BIT7 0x0080               /* scan options bit 0x08 */
#define QUILLON_TONE_PAGE_CODE_2 0x0100        /* mode page code 2 on scanners with extra capabilities */
#define QUILLON_TONE_LEVELS_BYTES 18 /* toneLevels: shadow, midpoint, highlight, 2 bytes per channel */

/* toneTableSize codes (any other value means 256 entries). */
#define QUILLON_TONE_TABLE_256 1     /* 256 one-byte entries a channel */
#define QUILLON_TONE_TABLE_1024 4    /* 1024 entries a channel */
#define QUILLON_TONE_TABLE_4096 16   /* 4096 entries a channel */

#pragma pack(push, 1)

/* The first six bytes of every block. */
typedef struct QuillonBlockHeader {
    uint16_t callerWord; /* the host's; never read or written by the library */
    int32_t status;      /* out: a QUILLON_STATUS_ or QUILLON_SENSE_ value */
} QuillonBlockHeader;

/* vInitializeScanner: attaches and identifies the scanner.
 *
 * The selectors reach the transport as its attach words 7, B, A, 1. The emulated scanner
 * ignores them (it is one scanner). The real transports (docs/hardware.md) read B as the SCSI
 * adapter (host) number and A as the target ID; 0 and 0 take the scanner the TALVEX_DEVICE
 * environment variable names (/dev/sg3, \\.\Scanner0), else the first the system lists. */
typedef struct QuillonDeviceInfoBlock {
    QuillonBlockHeader header;    /* status 1 when a supported scanner answered */
    uint8_t reserved6[4];         /* never read or written */
    uint16_t deviceSelectorA;     /* in: selects the scanner on the transport (third attach word) */
    uint16_t deviceSelectorB;     /* in: selects the scanner on the transport (second attach word) */
    uint16_t modelId;             /* out: QUILLON_MODEL_300 or QUILLON_MODEL_600 */
    uint16_t optionFlags;         /* out: installed options (1, 0x21, 0x41 or 0xC1) */
    uint16_t productRevision;     /* out: the scanner's revision, 1.00 is 0x0100 */
    uint8_t reserved20[2];        /* never read or written */
    uint16_t listACount;          /* out: entries of the capability block's listA */
    uint16_t listBCount;          /* out: entries of listB */
    uint16_t listCCount;          /* out: entries of listC */
    uint16_t resolutionListCount; /* out: entries of resolutionList */
    uint16_t halftoneListCount;   /* out: pairs of halftoneList */
} QuillonDeviceInfoBlock;

/* vScannerCapability: what the scanner offers; the host owns the lists it points at. */
typedef struct QuillonCapabilityBlock {
    QuillonBlockHeader header;           /* status 1, or the failure of the scanner's inquiry */
    uint8_t reserved6[4];                /* never read or written */
    uint16_t fixedWordA;                 /* out: 1 */
    uint16_t fixedWordB;                 /* out: 1 */
    int32_t* listA;                      /* in: room for listACount values of channelParamA, or null */
    int32_t* listB;                      /* in: room for listBCount values of channelParamB, or null */
    int32_t* listC;                      /* in: room for listCCount values of channelParamC, or null */
    uint16_t* resolutionList;            /* in: room for resolutionListCount resolutions in dpi, or null */
    uint16_t nativeHorizontalResolution; /* out: dpi the scanner resolves across */
    uint16_t modeBits;                   /* out: scan modes offered (QUILLON_CAP_MODE_CHANNELS) */
    uint16_t optionBits;                 /* in: QUILLON_CAPABILITY_ALTERNATE_AREA; out: option flags */
    uint16_t featureBits;                /* out: feature flags from the inquiry data */
    uint16_t halftoneBits;               /* out: halftone flags (QUILLON_CAP_HALFTONE_PATTERNS) */
    uint8_t* halftoneList;               /* in: room for QUILLON_HALFTONE_LIST_BYTES, or null */
    uint16_t halftoneValue;              /* out: 8 when the scanner reports it, else 0 */
    uint16_t fixedWordC;                 /* out: 0 */
    uint16_t sizeUnit;                   /* out: 1000, sizes in thousandths of an inch */
    uint16_t maxHeight;                  /* out: largest window height, thousandths of an inch */
    uint16_t maxWidth;                   /* out: largest window width, thousandths of an inch */
    uint16_t fixedWordD;                 /* out: 8 */
    uint16_t fixedWordE;                 /* out: 31 */
    uint16_t fixedWordF;                 /* out: 1 */
    uint16_t toneBits;                   /* out: tone flags (QUILLON_CAP_TONE_TABLE) */
    uint16_t toneTableInfo;              /* out: the scanner's tone table code */
} QuillonCapabilityBlock;

/* vDefaultAttribute fills it; vScannerStartScan reads it and writes the pass geometry. */
typedef struct QuillonScanAttributeBlock {
    QuillonBlockHeader header;    /* status 1, or why the scan did not start */
    uint8_t reserved6[4];         /* never read or written */
    uint16_t lineWidth;           /* out: pixels a line (bytes for packed bi-level output) */
    uint16_t lineCount;           /* out: lines of the pass */
    int32_t channelParamA[3];     /* per channel, a value of listA */
    int32_t channelParamB[3];     /* per channel, a value of listB */
    int32_t channelParamC[3];     /* per channel, a value of listC */
    uint16_t mode;                /* QUILLON_MODE_ value, plus QUILLON_MODE_BIT7 */
    uint16_t modeFlags;           /* QUILLON_MODEFLAG_ bits */
    uint16_t bitsPerSample;       /* below 4: bi-level; 4 to 8: one byte; above 8: two bytes */
    uint16_t halftoneKind;        /* QUILLON_HALFTONE_ value, for bi-level output */
    uint16_t halftoneIndex;       /* built-in pattern 0 to 11 */
    uint16_t customPatternSize;   /* side n of customPattern, at most 15 */
    const uint8_t* customPattern; /* n x n thresholds, row after row; kept until the scan ends */
    uint16_t resolution;          /* dpi, across and down */
    uint16_t windowLeft;          /* left edge, thousandths of an inch */
    uint16_t windowTop;           /* top edge, thousandths of an inch */
    uint16_t windowWidth;         /* thousandths of an inch */
    uint16_t windowHeight;        /* thousandths of an inch */
    uint16_t spareWord1;          /* default 0; never read */
    uint32_t spareLong;           /* default 0; never read */
    uint16_t spareWord2;          /* default 8; never read */
    uint16_t pageCodeWord;        /* 1, 2, 4, 8 or 16: the mode page code; default 1 */
    uint16_t spareWord3;          /* default 8; never read */
    uint16_t toneFlags;           /* QUILLON_TONE_ bits */
    const uint8_t* toneLevels;    /* QUILLON_TONE_LEVELS_BYTES, or null; kept until the scan ends */
    uint16_t toneTableSize;       /* QUILLON_TONE_TABLE_ code */
    const uint8_t* toneTable;     /* one row per channel, or null; kept until the scan ends */
} QuillonScanAttributeBlock;

/* vScannerGetImage: the next lines of the current pass. */
typedef struct QuillonImageRequestBlock {
    QuillonBlockHeader header; /* 0 lines delivered, 1 none left, -1003 no scan */
    uint8_t reserved6[4];      /* never read or written */
    uint8_t* outputBuffer;     /* in: room for linesRequested lines; null ends the scan */
    int32_t linesRequested;    /* in: lines wanted; the low 16 bits count */
    int32_t linesDelivered;    /* out with status 0 or 1: lines placed in outputBuffer */
    int32_t linesLeft;         /* out with status 0 or 1: lines of the pass still to come */
} QuillonImageRequestBlock;

#pragma pack(pop)

QUILLON_STATIC_ASSERT(offsetof(QuillonBlockHeader, status) == 2, "header");
QUILLON_STATIC_ASSERT(sizeof(QuillonBlockHeader) == 6, "header");
QUILLON_STATIC_ASSERT(offsetof(QuillonDeviceInfoBlock, deviceSelectorA) == 10, "device info");
QUILLON_STATIC_ASSERT(offsetof(QuillonDeviceInfoBlock, deviceSelectorB) == 12, "device info");
QUILLON_STATIC_ASSERT(offsetof(QuillonDeviceInfoBlock, modelId) == 14, "device info");
QUILLON_STATIC_ASSERT(offsetof(QuillonDeviceInfoBlock, optionFlags) == 16, "device info");
QUILLON_STATIC_ASSERT(offsetof(QuillonDeviceInfoBlock, productRevision) == 18, "device info");
QUILLON_STATIC_ASSERT(offsetof(QuillonDeviceInfoBlock, listACount) == 22, "device info");
QUILLON_STATIC_ASSERT(offsetof(QuillonDeviceInfoBlock, listBCount) == 24, "device info");
QUILLON_STATIC_ASSERT(offsetof(QuillonDeviceInfoBlock, listCCount) == 26, "device info");
QUILLON_STATIC_ASSERT(offsetof(QuillonDeviceInfoBlock, resolutionListCount) == 28, "device info");
QUILLON_STATIC_ASSERT(offsetof(QuillonDeviceInfoBlock, halftoneListCount) == 30, "device info");
QUILLON_STATIC_ASSERT(sizeof(QuillonDeviceInfoBlock) == 32, "device info");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, fixedWordA) == 10, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, fixedWordB) == 12, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, listA) == 14, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, listB) == 18, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, listC) == 22, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, resolutionList) == 26, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, nativeHorizontalResolution) == 30, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, modeBits) == 32, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, optionBits) == 34, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, featureBits) == 36, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, halftoneBits) == 38, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, halftoneList) == 40, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, halftoneValue) == 44, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, fixedWordC) == 46, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, sizeUnit) == 48, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, maxHeight) == 50, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, maxWidth) == 52, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, fixedWordD) == 54, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, fixedWordE) == 56, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, fixedWordF) == 58, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, toneBits) == 60, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, toneTableInfo) == 62, "capability");
QUILLON_STATIC_ASSERT(sizeof(QuillonCapabilityBlock) == 64, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, lineWidth) == 10, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, lineCount) == 12, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, channelParamA) == 14, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, channelParamB) == 26, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, channelParamC) == 38, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, mode) == 50, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, modeFlags) == 52, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, bitsPerSample) == 54, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, halftoneKind) == 56, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, halftoneIndex) == 58, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, customPatternSize) == 60, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, customPattern) == 62, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, resolution) == 66, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, windowLeft) == 68, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, windowTop) == 70, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, windowWidth) == 72, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, windowHeight) == 74, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, spareWord1) == 76, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, spareLong) == 78, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, spareWord2) == 82, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, pageCodeWord) == 84, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, spareWord3) == 86, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, toneFlags) == 88, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, toneLevels) == 90, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, toneTableSize) == 94, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, toneTable) == 96, "attributes");
QUILLON_STATIC_ASSERT(sizeof(QuillonScanAttributeBlock) == 100, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonImageRequestBlock, outputBuffer) == 10, "image request");
QUILLON_STATIC_ASSERT(offsetof(QuillonImageRequestBlock, linesRequested) == 14, "image request");
QUILLON_STATIC_ASSERT(offsetof(QuillonImageRequestBlock, linesDelivered) == 18, "image request");
QUILLON_STATIC_ASSERT(offsetof(QuillonImageRequestBlock, linesLeft) == 22, "image request");
QUILLON_STATIC_ASSERT(sizeof(QuillonImageRequestBlock) == 26, "image request");

/* ---- The exports, ordinals 2 to 7, stdcall, known by their undecorated names ---- */

void QUILLON_CALL vInitializeScanner(QuillonDeviceInfoBlock* block);   /* attach and identify */
void QUILLON_CALL vScannerCapability(QuillonCapabilityBlock* block);   /* what the scanner offers */
void QUILLON_CALL vDefaultAttribute(QuillonScanAttributeBlock* block); /* fill in the defaults */
void QUILLON_CALL vScannerStartScan(QuillonScanAttributeBlock* block); /* program and start a scan */
void QUILLON_CALL vScannerGetImage(QuillonImageRequestBlock* block);   /* deliver the next lines */
void QUILLON_CALL vScannerAbortScan(void* block); /* stop the scan; only the header is used */

/* The exports' types, for a host that loads QUILLON32.dll at run time (LoadLibrary and
 * GetProcAddress by the names above) instead of linking an import library. */
typedef void(QUILLON_CALL* QuillonInitializeScannerProc)(QuillonDeviceInfoBlock* block);
typedef void(QUILLON_CALL* QuillonScannerCapabilityProc)(QuillonCapabilityBlock* block);
typedef void(QUILLON_CALL* QuillonDefaultAttributeProc)(QuillonScanAttributeBlock* block);
typedef void(QUILLON_CALL* QuillonScannerStartScanProc)(QuillonScanAttributeBlock* block);
typedef void(QUILLON_CALL* QuillonScannerGetImageProc)(QuillonImageRequestBlock* block);
typedef void(QUILLON_CALL* QuillonScannerAbortScanProc)(void* block);

#ifdef __cplusplus
}
#endif

#endif /* 32-bit x86 */

#endif /* QUILLON_H */
