/*
 * Builds the capability report a host reads before planning a scan, from a fresh inquiry combined
 * with the profile and flags that identification left in scanState, so identification has to come
 * first. The entry point saves the host's area request, runs the report and turns its result into
 * the block's status. Lists go to memory the host's block points to, while flag words and sizes go
 * into the block itself. The area request stays in scanState after the call, where it also selects
 * the size reported.
 */
#include "device/capability.h"

#include <cstring>
#include <iterator>

#include "command/command_table.h"
#include "command/status_report.h"
#include "common/block_layout.h"
#include "common/byte_fields.h"
#include "common/scan_state.h"
#include "device/identify.h"
#include "device/inquiry_layout.h"
#include "device/model_profile.h"
#include "patterns/halftone_patterns.h"

namespace quillon {

namespace {

// An input bit in the word that later carries the report's option bits. The report never sets
// 0x08, so a host reusing the block must set it again before each call.
constexpr std::uint16_t kAlternateAreaRequest = 0x08;

// The flag words of the report: each starts from its base and gains the bits whose inquiry
// condition holds.
constexpr std::uint16_t kModeBase = 0x0001;
constexpr std::uint16_t kModeExtra = 0x0040;
constexpr std::uint16_t kModeChannels = 0x000E;
constexpr std::uint16_t kMode80 = 0x0080;
constexpr std::uint16_t kOptionBase = 0x0001;
constexpr std::uint16_t kOptionUnit = 0x0002;
constexpr std::uint16_t kOptionOther = 0x0004;
constexpr std::uint16_t kFeatureBasic = 0x0001;
constexpr std::uint16_t kHalftoning = 0x0001;
constexpr std::uint16_t kHalftonePatterns = 0x0002;
constexpr std::uint16_t kHalftoneCustom = 0x0004;
constexpr std::uint16_t kHalftoneValueCustom = 8;  // halftoneValue when a custom pattern is taken
constexpr std::uint16_t kToneBase = 0x0080;
constexpr std::uint16_t kToneA = 0x0005;
constexpr std::uint16_t kToneTable = 0x0008;
constexpr std::uint16_t kToneScanOptions = 0x0020;
constexpr std::uint16_t kToneOption = 0x0040;
constexpr std::uint16_t kSizeUnitThousandths = 1000;

// Describes an arithmetic list whose entry i is first + i * step. The offset locates the pointer
// in the host's block, not the entries. The table's ranges are thus -42 to 49, -100 to 100 and -18
// to 699.
struct ValueList {
    std::size_t offset;
    std::uint16_t count;
    std::int32_t first;
    std::int32_t step;
};

// The per-channel values a host may offer; mode page and extended settings map them back.
constexpr ValueList kValueLists[] = {
    {capability::listA, 14, -42, 7},
    {capability::listB, 201, -100, 1},
    {capability::listC, 240, -18, 3},
};

// A zero-based position in the resolution list and the value that overwrites it. With unit 3,
// index 32 is computed as 33 * 3 = 99 and becomes 100.
struct ReplacedEntry {
    std::uint16_t index;
    std::uint16_t value;
};

// Rounded values in place of the progression's; the mode step maps the 300-dpi ones back.
constexpr ReplacedEntry kReplaced300[] = {{32, 100}, {66, 200}, {116, 400}, {166, 800}};
// With unit 6, index 12 would be 78 and becomes 75; index 116 would be 600 + 17 * 12 = 804 and
// becomes 800.
constexpr ReplacedEntry kReplaced600[] = {{12, 75}, {16, 100}, {33, 200}, {66, 400}, {116, 800}};

// The block is only read here; the writes land in the host's own arrays, which must hold 56, 804
// and 960 bytes. A null pointer skips that list alone.
void fillValueLists(const void* block) {
    for (const ValueList& list : kValueLists) {
        void* entries = getPointer(block, list.offset);
        if (entries == nullptr) continue;
        for (std::uint16_t i = 0; i < list.count; ++i)
            putLEI32(entries, 4u * i, list.first + static_cast<std::int32_t>(i) * list.step);
    }
}

// Four runs, each twice the step of the one before: 100, 50, 50 and the rest of the entries.
void fillResolutionList(void* entries, const ModelProfile& profile) {
    const bool base300 = profile.baseResolution == 300;
    // Any base resolution other than 300 takes the coarser unit and, below, the 600 table.
    const std::uint16_t unit = base300 ? 3 : 6;
    const std::uint16_t count = profile.resolutionCount;
    std::uint16_t value = 0;
    for (std::uint16_t i = 0; i < count; ++i) {
        // With unit 3 the runs end at 300 (index 99), 600 (index 149) and 1200 (index 199), after
        // which the step is 24.
        const unsigned run = i < 100 ? 0 : i < 150 ? 1 : i < 200 ? 2 : 3;
        value = static_cast<std::uint16_t>(value + (unit << run));
        putLE16(entries, 2u * i, value);
    }
    const ReplacedEntry* replaced = base300 ? kReplaced300 : kReplaced600;
    const std::size_t replacedCount = base300 ? std::size(kReplaced300) : std::size(kReplaced600);
    // Replacement follows the loop because each computed value builds on the one before, and a
    // rounded value would shift all later entries. The index test keeps a short list from being
    // written past its end.
    for (std::size_t k = 0; k < replacedCount; ++k)
        if (replaced[k].index < count) putLE16(entries, 2u * replaced[k].index, replaced[k].value);
}

}  // namespace

void scannerCapability(void* block) {
    // Taken from the input before anything else; the report overwrites optionBits.
    scanState.decisions.alternateArea = (getLE16(block, capability::optionBits) & kAlternateAreaRequest) != 0;
    // A failure has already been written as the block's status here, so success must not overwrite
    // it.
    if (reportStepResult(block, reportCapabilities(block))) return;
    writeStatus(block, STATUS_SUCCESS);
}

StepResult reportCapabilities(void* block) {
    if (StepResult result = readInquiry(); result != STEP_OK) return result;
    // This points into the shared exchange buffer, so no other command may use that buffer until
    // the last inquiry byte has been read below.
    const std::uint8_t* data = exchangeBuffer;
    if (data[inquiry::deviceType] != inquiry::kScannerDeviceType) return STEP_NOT_SUPPORTED;
    // Both checks precede the first write, so a failed report leaves the lists and capability
    // fields untouched. The profile is valid only for the model it was chosen for.
    if (data[inquiry::modelCode] != scanState.identity.modelCode) return STEP_MODEL_CHANGED;

    const ModelProfile& profile = *scanState.identity.profile;
    const std::uint8_t features = data[inquiry::features];
    const std::uint8_t halftone = data[inquiry::halftone];
    const std::uint8_t options = data[inquiry::options];
    const bool builtInHalftones = (halftone & inquiry::kHalftoneBuiltIn) != 0;
    const bool customHalftone = (halftone & inquiry::kHalftoneCustom) != 0;

    fillValueLists(block);
    if (void* list = getPointer(block, capability::resolutionList); list != nullptr)
        fillResolutionList(list, profile);
    // Without built-in patterns the host's list keeps its old contents, so halftoneBits tells
    // whether it was filled.
    if (void* list = getPointer(block, capability::halftoneList); builtInHalftones && list != nullptr)
        std::memcpy(list, builtInHalftoneList, sizeof builtInHalftoneList);

    std::uint16_t modeBits = kModeBase;
    if (data[inquiry::modeExtra] == 1) modeBits |= kModeExtra;
    if (features & inquiry::kFeatureColourChannels) modeBits |= kModeChannels;
    if (features & inquiry::kFeatureMode80) modeBits |= kMode80;
    putLE16(block, capability::modeBits, modeBits);

    std::uint16_t optionBits = kOptionBase;
    if (options & inquiry::kOptionOther) optionBits |= kOptionOther;
    // Comparing with the full mask demands both bits: an options byte of 0x01 or 0x04 alone does
    // not pass.
    if ((options & inquiry::kOptionUnit) == inquiry::kOptionUnit) optionBits |= kOptionUnit;
    putLE16(block, capability::optionBits, optionBits);

    // The profile's value must be assigned first, since the basic bit is then added to it.
    std::uint16_t featureBits = (features & inquiry::kFeatureProfileValue) ? profile.featureValue : 0;
    if (features & (inquiry::kFeatureHalftoning | inquiry::kFeatureBasic)) featureBits |= kFeatureBasic;
    putLE16(block, capability::featureBits, featureBits);

    std::uint16_t halftoneBits = (features & inquiry::kFeatureHalftoning) ? kHalftoning : 0;
    if (builtInHalftones) halftoneBits |= kHalftonePatterns;
    if (customHalftone) halftoneBits |= kHalftoneCustom;
    putLE16(block, capability::halftoneBits, halftoneBits);
    putLE16(block, capability::halftoneValue, customHalftone ? kHalftoneValueCustom : 0);

    const bool alternate = scanState.decisions.alternateArea;
    // The bed limits are highest coordinates, hence the added one: a bedMaxX of 2549 means 2550
    // pixels. The alternate sizes are used as pixel counts directly.
    const std::uint16_t widthPixels =
        alternate ? profile.alternateWidth : static_cast<std::uint16_t>(profile.bedMaxX + 1);
    const std::uint16_t heightPixels =
        alternate ? profile.alternateHeight : static_cast<std::uint16_t>(profile.bedMaxY + 1);
    putLE16(block, capability::maxWidth, toThousandths(widthPixels, profile.baseResolution));
    putLE16(block, capability::maxHeight, toThousandths(heightPixels, profile.baseResolution));
    putLE16(block, capability::sizeUnit, kSizeUnitThousandths);

    std::uint16_t toneBits = data[inquiry::toneA] != 0 ? (kToneBase | kToneA) : kToneBase;
    toneBits |= static_cast<std::uint16_t>(profile.extraCapabilityFlags);
    if (data[inquiry::toneInfo] != 0) toneBits |= kToneTable;
    // This flag comes from identification, not from the inquiry just read.
    if (scanState.identity.scanOptionsSupported) toneBits |= kToneScanOptions;
    if (features & inquiry::kFeatureToneOption) toneBits |= kToneOption;
    putLE16(block, capability::toneBits, toneBits);
    putLE16(block, capability::toneTableInfo, data[inquiry::toneInfo]);

    putLE16(block, capability::nativeHorizontalResolution,
            profile.horizontalLimitedToBase != 0 ? profile.baseResolution : profile.maxResolution);
    putLE16(block, capability::fixedWordA, 1);
    putLE16(block, capability::fixedWordB, 1);
    putLE16(block, capability::fixedWordC, 0);
    putLE16(block, capability::fixedWordD, 8);
    putLE16(block, capability::fixedWordE, 31);
    putLE16(block, capability::fixedWordF, 1);
    return STEP_OK;
}

}  // namespace quillon
