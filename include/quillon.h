/* Quillon: host interface of the QUILLON32 scanner driver.
 *
 * Every export takes one pointer to a parameter block that the host owns and reports its
 * outcome only in the block's status field. Blocks are packed, little-endian, with 32-bit
 * pointers; the offsets below are checked at compile time. Call one export at a time. */
#ifndef QUILLON_H
#define QUILLON_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define QUILLON_CALL __stdcall
#elif defined(__i386__)
#define QUILLON_CALL __attribute__((stdcall))
#else
#error "QUILLON32 is a 32-bit x86 library"
#endif

#ifdef __cplusplus
extern "C" {
#define QUILLON_STATIC_ASSERT static_assert
#else
#define QUILLON_STATIC_ASSERT _Static_assert
#endif

/* Statuses. 1 and 0 are success; -1 to -401 are decoded from the scanner's sense data;
 * any other value is a transport result passed on as a signed 16-bit number. */
#define QUILLON_STATUS_SUCCESS 1
#define QUILLON_STATUS_LINES_DELIVERED 0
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

/* Scan modes (bits 0-3 of mode). */
#define QUILLON_MODE_MONO 1
#define QUILLON_MODE_CHANNEL1 2
#define QUILLON_MODE_CHANNEL2 4
#define QUILLON_MODE_CHANNEL3 8
#define QUILLON_MODE_COLOUR_THREE_PASS 14
#define QUILLON_MODE_BIT7 0x80

/* modeFlags bits. */
#define QUILLON_MODEFLAG_MONO_OPTION 0x02
#define QUILLON_MODEFLAG_ALTERNATE_AREA 0x04

/* halftoneKind values (any other value selects built-in pattern halftoneIndex). */
#define QUILLON_HALFTONE_THRESHOLD 1
#define QUILLON_HALFTONE_BUILT_IN 2
#define QUILLON_HALFTONE_CUSTOM 4

/* toneFlags bits. */
#define QUILLON_TONE_SHADOW 0x0001
#define QUILLON_TONE_MIDPOINT 0x0002
#define QUILLON_TONE_HIGHLIGHT 0x0004
#define QUILLON_TONE_TABLE 0x0008
#define QUILLON_TONE_OPTION_02 0x0020
#define QUILLON_TONE_EXTENDED_03 0x0040
#define QUILLON_TONE_BIT7 0x0080
#define QUILLON_TONE_PAGE_CODE_2 0x0100

/* toneTableSize codes. */
#define QUILLON_TONE_TABLE_256 1
#define QUILLON_TONE_TABLE_1024 4
#define QUILLON_TONE_TABLE_4096 16

/* optionBits input bit of the capability block. */
#define QUILLON_CAPABILITY_ALTERNATE_AREA 0x08

#pragma pack(push, 1)

typedef struct QuillonBlockHeader {
    uint16_t callerWord; /* never read or written by the library */
    int32_t status;
} QuillonBlockHeader;

typedef struct QuillonDeviceInfoBlock {
    QuillonBlockHeader header;
    uint8_t reserved6[4];
    uint16_t deviceSelectorA; /* in */
    uint16_t deviceSelectorB; /* in */
    uint16_t modelId;         /* 21: 300-dpi class, 9: 600-dpi class */
    uint16_t optionFlags;
    uint16_t productRevision; /* 1.00 is 0x0100 */
    uint8_t reserved20[2];
    uint16_t listACount;
    uint16_t listBCount;
    uint16_t listCCount;
    uint16_t resolutionListCount;
    uint16_t halftoneListCount;
} QuillonDeviceInfoBlock;

typedef struct QuillonCapabilityBlock {
    QuillonBlockHeader header;
    uint8_t reserved6[4];
    uint16_t fixedWordA;
    uint16_t fixedWordB;
    int32_t* listA;              /* listACount entries, or null */
    int32_t* listB;              /* listBCount entries, or null */
    int32_t* listC;              /* listCCount entries, or null */
    uint16_t* resolutionList;    /* resolutionListCount entries, or null */
    uint16_t nativeHorizontalResolution;
    uint16_t modeBits;
    uint16_t optionBits;         /* in: QUILLON_CAPABILITY_ALTERNATE_AREA */
    uint16_t featureBits;
    uint16_t halftoneBits;
    uint8_t* halftoneList;       /* 12 pairs {pattern number, size code}, or null */
    uint16_t halftoneValue;
    uint16_t fixedWordC;
    uint16_t sizeUnit;           /* 1000: sizes in thousandths of an inch */
    uint16_t maxHeight;
    uint16_t maxWidth;
    uint16_t fixedWordD;
    uint16_t fixedWordE;
    uint16_t fixedWordF;
    uint16_t toneBits;
    uint16_t toneTableInfo;
} QuillonCapabilityBlock;

typedef struct QuillonScanAttributeBlock {
    QuillonBlockHeader header;
    uint8_t reserved6[4];
    uint16_t lineWidth;          /* out: pixels (bytes for packed bi-level output) */
    uint16_t lineCount;          /* out: lines of the pass */
    int32_t channelParamA[3];    /* values of list A */
    int32_t channelParamB[3];    /* values of list B */
    int32_t channelParamC[3];    /* values of list C */
    uint16_t mode;
    uint16_t modeFlags;
    uint16_t bitsPerSample;      /* below 4: bi-level; above 8: two bytes per sample */
    uint16_t halftoneKind;
    uint16_t halftoneIndex;      /* built-in pattern 0 to 11 */
    uint16_t customPatternSize;  /* side n of the custom pattern, at most 15 */
    const uint8_t* customPattern;
    uint16_t resolution;         /* dpi, across and down */
    uint16_t windowLeft;         /* thousandths of an inch */
    uint16_t windowTop;
    uint16_t windowWidth;
    uint16_t windowHeight;
    uint16_t spareWord1;
    uint32_t spareLong;
    uint16_t spareWord2;
    uint16_t pageCodeWord;
    uint16_t spareWord3;
    uint16_t toneFlags;
    const uint8_t* toneLevels;   /* 18 bytes: shadow, midpoint, highlight per channel */
    uint16_t toneTableSize;
    const uint8_t* toneTable;    /* one row per channel */
} QuillonScanAttributeBlock;

typedef struct QuillonImageRequestBlock {
    QuillonBlockHeader header;
    uint8_t reserved6[4];
    uint8_t* outputBuffer;
    int32_t linesRequested;      /* low 16 bits count */
    int32_t linesDelivered;
    int32_t linesLeft;
} QuillonImageRequestBlock;

#pragma pack(pop)

QUILLON_STATIC_ASSERT(sizeof(void*) == 4, "QUILLON32 is a 32-bit library");
QUILLON_STATIC_ASSERT(offsetof(QuillonBlockHeader, status) == 2, "header");
QUILLON_STATIC_ASSERT(sizeof(QuillonBlockHeader) == 6, "header");
QUILLON_STATIC_ASSERT(offsetof(QuillonDeviceInfoBlock, deviceSelectorA) == 10, "device info");
QUILLON_STATIC_ASSERT(offsetof(QuillonDeviceInfoBlock, productRevision) == 18, "device info");
QUILLON_STATIC_ASSERT(offsetof(QuillonDeviceInfoBlock, listACount) == 22, "device info");
QUILLON_STATIC_ASSERT(offsetof(QuillonDeviceInfoBlock, halftoneListCount) == 30, "device info");
QUILLON_STATIC_ASSERT(sizeof(QuillonDeviceInfoBlock) == 32, "device info");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, listA) == 14, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, resolutionList) == 26, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, nativeHorizontalResolution) == 30, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, optionBits) == 34, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, halftoneList) == 40, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, halftoneValue) == 44, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, maxHeight) == 50, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, toneBits) == 60, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonCapabilityBlock, toneTableInfo) == 62, "capability");
QUILLON_STATIC_ASSERT(sizeof(QuillonCapabilityBlock) == 64, "capability");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, lineWidth) == 10, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, channelParamA) == 14, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, channelParamB) == 26, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, channelParamC) == 38, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, mode) == 50, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, customPattern) == 62, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, resolution) == 66, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, windowHeight) == 74, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, spareLong) == 78, "attributes");
QUILLON_STATIC_ASSERT(offsetof(QuillonScanAttributeBlock, pageCodeWord) == 84, "attributes");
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

/* The exports (ordinals 2 to 7). */
void QUILLON_CALL vInitializeScanner(QuillonDeviceInfoBlock* block);
void QUILLON_CALL vScannerCapability(QuillonCapabilityBlock* block);
void QUILLON_CALL vDefaultAttribute(QuillonScanAttributeBlock* block);
void QUILLON_CALL vScannerStartScan(QuillonScanAttributeBlock* block);
void QUILLON_CALL vScannerGetImage(QuillonImageRequestBlock* block);
void QUILLON_CALL vScannerAbortScan(void* block); /* only the header is used */

#ifdef __cplusplus
}
#endif

#endif /* QUILLON_H */
