/*
 * Copies a host's decided scan into the driver's attribute block. Pattern and tone pointers are
 * set only when the plan has such data, so the block's defaults otherwise stand.
 */
#include "plan/scan_plan.h"

namespace quillon::host {

void setThreshold(ScanPlan& plan, std::uint8_t threshold) {
    // Clearing the pattern matters when a plan is reused, as applyPlan passes on any pattern that
    // is not empty. A threshold of 100 instead gives a 1 x 1 pattern holding 100.
    if (threshold == kPlainThreshold) {
        plan.halftoneKind = QUILLON_HALFTONE_THRESHOLD;
        plan.customPattern.clear();
        plan.customPatternSize = 0;
        return;
    }
    plan.halftoneKind = QUILLON_HALFTONE_CUSTOM;
    plan.customPattern = {threshold};
    plan.customPatternSize = 1;
}

void applyPlan(const ScanPlan& plan, QuillonScanAttributeBlock& block) {
    block.mode = plan.colour() ? QUILLON_MODE_COLOUR_THREE_PASS : QUILLON_MODE_MONO;
    block.bitsPerSample = static_cast<std::uint16_t>(plan.scannerBits);
    block.resolution = static_cast<std::uint16_t>(plan.resolution);
    block.windowLeft = plan.windowLeft;
    block.windowTop = plan.windowTop;
    block.windowWidth = plan.windowWidth;
    block.windowHeight = plan.windowHeight;
    block.halftoneKind = plan.halftoneKind;
    block.halftoneIndex = plan.halftoneIndex;
    if (!plan.customPattern.empty()) {
        block.customPatternSize = plan.customPatternSize;
        // Points into the plan's vector, so changing the pattern after this call can leave the
        // block with a dangling pointer.
        block.customPattern = plan.customPattern.data();
    }
    for (int c = 0; c < 3; ++c) {
        block.channelParamA[c] = plan.contrast[c];
        block.channelParamB[c] = plan.brightness[c];
        block.channelParamC[c] = plan.exposure[c];
    }
    if (plan.toneLevelFlags != 0) {
        block.toneLevels = plan.toneLevels.data();
        // Or-ed in, so flags already in the block survive and the tone table's flag can join them.
        block.toneFlags |= plan.toneLevelFlags;
    }
    if (!plan.toneTable.empty()) {
        block.toneTable = plan.toneTable.data();
        block.toneTableSize = plan.toneTableSize;
        block.toneFlags |= QUILLON_TONE_TABLE;
    }
}

}  // namespace quillon::host
