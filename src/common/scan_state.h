// The module-wide state of the one scanner and the one scan that can exist at a time, in
// parts; each part says which subsystem writes it, and the others only read it.
#pragma once

#include <cstdint>

#include "common/scan_buffer.h"

namespace quillon {

struct ModelProfile;

// What identification learnt of the scanner. Written by device/identify only.
struct ScannerIdentity {
    bool monoOptionEnabled = false;
    bool scanOptionsSupported = false;
    bool extendedSettingsSupported = false;
    const ModelProfile* profile = nullptr;
    std::uint16_t modelCode = 0;
};

// The three-pass colour sequence. Scan mode sets it up from a three-pass block (passCopy,
// passesLeft, multiPass); everything else is image/colour_passes': it starts the later
// passes, records and checks the host geometry, and ends or gives up the sequence.
struct ColourPasses {
    std::uint8_t passCopy[100] = {};
    std::uint16_t passesLeft = 0;
    bool multiPass = false;
    // The geometry the host was given for the first pass of a scan: later colour passes
    // must match it, since the host sized its buffers from it.
    std::uint16_t hostLineWidth = 0;
    std::uint16_t hostLineCount = 0;
    bool hostGeometryKnown = false;  // set by a successful first pass only
};

// What the scan mode step decided for the pass from the block. Written by setup/scan_mode,
// except alternateArea (scan start); endScan clears the two interpolation flags.
struct PassDecisions {
    bool interpolateY = false;
    bool interpolateX = false;
    bool modeBit7 = false;
    bool toneBit7 = false;
    bool alternateArea = false;
    bool customPatternActive = false;
    bool plainThreshold = false;
    bool bilevel = false;
    std::uint16_t passType = 1;
    std::uint16_t channelIndex = 0;
    std::uint16_t requestedResolution = 0;
    std::uint16_t deviceResolution = 0;
    std::uint16_t sampleBits = 0;
    std::uint16_t bytesPerSample = 1;
    std::uint16_t patternSize = 0;
    const std::uint8_t* patternData = nullptr;
};

// The pass's line lengths and line counts. Fixed by setup/scan_start; delivery counts the
// lines down.
struct ScanGeometry {
    std::uint16_t deviceLineBytes = 0;
    std::uint16_t outputLineLength = 0;
    std::uint16_t linesRemaining = 0;
    std::uint16_t deviceLinesRemaining = 0;
};

// The scan buffers and their capacities. Allocated by setup/scan_start, released together
// by releaseScanBuffers.
struct ScanBuffers {
    ScanBuffer blockBuffer;
    std::uint16_t blockLines = 0;
    ScanBuffer previousLine;
    ScanBuffer blendBuffer;
    std::uint16_t blendBufferLines = 0;  // capacity of blendBuffer in lines
    ScanBuffer bilevelLine;
};

// Where delivery stands in the buffers and the host's output. Written by image/delivery
// and the line processing of lines/; scan start clears the two counts.
struct DeliveryCursors {
    std::uint16_t blockLinesLeft = 0;
    std::uint16_t blendLinesLeft = 0;
    std::uint8_t* blendCursor = nullptr;
    std::uint8_t* readCursor = nullptr;
    std::uint8_t* outputCursor = nullptr;
    std::uint16_t linesThisCall = 0;
    std::uint16_t patternRow = 0;
};

struct ScanState {
    // The scan in progress, written by setup/scan_start, delivery and endScan: the block of
    // the pass (the host's or passCopy), whether a pass runs, and whether a READ of this
    // pass failed (see docs/decisions.md).
    std::uint8_t* attributes = nullptr;
    bool scanActive = false;
    bool readFailed = false;

    ScannerIdentity identity;
    ColourPasses passes;
    PassDecisions decisions;
    ScanGeometry geometry;
    ScanBuffers buffers;
    DeliveryCursors cursors;
};

extern ScanState scanState;

// Gives back every scan buffer that is held.
void releaseScanBuffers();

// Ends the current scan: buffers released, interpolation and activity flags cleared.
void endScan();

}  // namespace quillon
