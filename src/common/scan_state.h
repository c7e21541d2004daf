// The module-wide state of the one scanner and the one scan that can exist at a time.
// Each field says which subsystem writes it; the others only read it.
#pragma once

#include <cstdint>

#include "common/scan_buffer.h"
#include "image/kernels/blend_kernel.h"
#include "image/kernels/widen_kernel.h"

namespace quillon {

struct ModelProfile;

using WidenRoutine = void (*)(std::uint8_t* output, const std::uint8_t* input);
using BinarizeRoutine = void (*)(std::uint8_t* output, const std::uint8_t* input, std::int32_t pixelCount);

struct ScanState {
    // Scan start (setup/scan_start): the block of the scan in progress (host's or passCopy).
    std::uint8_t* attributes = nullptr;

    // Scan mode (setup/scan_mode), pass start (image/delivery).
    std::uint8_t passCopy[100] = {};
    std::uint16_t passesLeft = 0;
    bool multiPass = false;

    bool scanActive = false;
    bool interpolateY = false;
    bool interpolateX = false;
    bool modeBit7 = false;
    bool toneBit7 = false;

    // Identification (device/identify).
    bool monoOptionEnabled = false;
    bool scanOptionsSupported = false;
    bool extendedSettingsSupported = false;
    const ModelProfile* profile = nullptr;
    std::uint16_t modelCode = 0;

    // Capability report and scan start.
    bool alternateArea = false;

    // Scan mode decisions.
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
    std::uint16_t patternRow = 0;

    // Geometry (setup/scan_start) and delivery counters (image/delivery).
    std::uint16_t deviceLineBytes = 0;
    std::uint16_t outputLineLength = 0;
    std::uint16_t linesRemaining = 0;
    std::uint16_t deviceLinesRemaining = 0;
    bool readFailed = false;  // a READ of this pass failed; see docs/decisions.md
    // The geometry the host was given for the first pass of a scan: later colour passes
    // must match it, since the host sized its buffers from it.
    std::uint16_t hostLineWidth = 0;
    std::uint16_t hostLineCount = 0;
    bool hostGeometryKnown = false;  // set by a successful start on the host's block only

    // Scan buffers (released together by releaseScanBuffers).
    ScanBuffer blockBuffer;
    std::uint16_t blockLines = 0;
    std::uint16_t blockLinesLeft = 0;
    ScanBuffer previousLine;
    ScanBuffer blendBuffer;
    std::uint16_t blendLinesLeft = 0;
    std::uint16_t blendBufferLines = 0;  // capacity of blendBuffer in lines
    std::uint8_t* blendCursor = nullptr;
    ScanBuffer bilevelLine;

    // Interpolation and bi-level conversion (image/).
    WidenState widen;
    BlendState blend;
    WidenRoutine widenLine = nullptr;
    BinarizeRoutine binarizeLine = nullptr;
    std::uint8_t thresholdTable[256] = {};  // written by the tone-table step

    std::uint8_t* outputCursor = nullptr;
    std::uint16_t linesThisCall = 0;
    std::uint8_t* readCursor = nullptr;
};

extern ScanState scanState;

// Gives back every scan buffer that is held.
void releaseScanBuffers();

// Ends the current scan: buffers released, interpolation and activity flags cleared.
void endScan();

// Ends the current scan and gives up the colour passes still pending.
void abandonScan();

}  // namespace quillon
