/*
 * Attaches to the scanner, checks that it is ready and finds its model from the inquiry data. The
 * model number, list counts and option flags go into the host's block. The model code, profile and
 * supported options go into scanState, where the capability report and the defaults find them.
 */
#include "device/identify.h"

#include "command/command_table.h"
#include "command/executor.h"
#include "command/status_report.h"
#include "common/block_layout.h"
#include "common/byte_fields.h"
#include "common/scan_state.h"
#include "device/inquiry_layout.h"
#include "device/model_profile.h"
#include "platform/transport.h"

namespace quillon {

namespace {

// These counts must match what the capability report writes, because it fills the host's arrays
// without checking their size.
constexpr std::uint16_t kListACount = 14;
constexpr std::uint16_t kListBCount = 201;
constexpr std::uint16_t kListCCount = 240;
constexpr std::uint16_t kHalftoneListCount = 12;
constexpr std::uint16_t kReadyTimeLimitSeconds = 1;

// The first and last of the four words handed to transportAttach; what they mean is the
// transport's business.
constexpr std::uint16_t kAttachFirstWord = 7;
constexpr std::uint16_t kAttachLastWord = 1;

// Bits of optionFlags, the installed options as the host reads them.
constexpr std::uint16_t kOptionFlagsNone = 0x01;
constexpr std::uint16_t kOptionFlagsOther = 0x20;
constexpr std::uint16_t kOptionFlagsUnit = 0x40;
constexpr std::uint16_t kOptionFlagsMono = 0x80;

// Packs the revision as major * 256 + minor: the digits 2, 1 and 5 give 512 + 10 + 5 = 527. A last
// byte that is not a digit counts as 0.
std::uint16_t productRevision(const std::uint8_t* data) {
    const std::uint8_t last = data[inquiry::revisionMinor2];
    const unsigned lastDigit = (last >= '0' && last <= '9') ? last - '0' : 0;
    // Bytes 32 and 34 are taken as they stand; the sum keeps its low 16 bits on purpose.
    return static_cast<std::uint16_t>((data[inquiry::revisionMajor] - '0') * 256 +
                                      (data[inquiry::revisionMinor1] - '0') * 10 + lastDigit);
}

}  // namespace

void initializeScanner(void* block) {
    attachScanner(block);
    if (reportStepResult(block, checkReady(kReadyTimeLimitSeconds))) return;
    if (reportStepResult(block, identifyScanner(block))) return;
    writeStatus(block, STATUS_SUCCESS);
}

// Selector B goes before selector A. The transport's result is dropped, so in initializeScanner
// the readiness check is the first step that can fail.
void attachScanner(const void* block) {
    std::uint16_t words[4] = {kAttachFirstWord, getLE16(block, deviceinfo::deviceSelectorB),
                              getLE16(block, deviceinfo::deviceSelectorA), kAttachLastWord};
    (void)transportAttach(words);
}

// The lengths are set before the command runs: 96 bytes in, none out. The reply stays in
// exchangeBuffer for the caller to read.
StepResult readInquiry() {
    setExchangeLengths(inquiry::length, 0);
    return runCommand(SLOT_INQUIRY);
}

// The revision is written before the model lookup, so the host gets it even when the model code is
// unknown.
StepResult identifyScanner(void* block) {
    if (StepResult result = readInquiry(); result != STEP_OK) return result;
    const std::uint8_t* data = exchangeBuffer;
    if (data[inquiry::deviceType] != inquiry::kScannerDeviceType) return STEP_NOT_SUPPORTED;

    putLE16(block, deviceinfo::productRevision, productRevision(data));
    scanState.identity.modelCode = data[inquiry::modelCode];  // kept even when the code is unknown

    std::uint16_t modelId = 0;
    const ModelProfile* profile = profileForModelCode(data[inquiry::modelCode], &modelId);
    if (profile == nullptr) return STEP_NOT_SUPPORTED;
    scanState.identity.profile = profile;
    putLE16(block, deviceinfo::modelId, modelId);

    putLE16(block, deviceinfo::listBCount, kListBCount);
    putLE16(block, deviceinfo::listCCount, kListCCount);
    putLE16(block, deviceinfo::listACount, kListACount);
    putLE16(block, deviceinfo::resolutionListCount, profile->resolutionCount);
    putLE16(block, deviceinfo::halftoneListCount, kHalftoneListCount);

    const std::uint8_t options = data[inquiry::options];
    scanState.identity.extendedSettingsSupported = data[inquiry::extendedSettings] == 1;
    scanState.identity.scanOptionsSupported = (options & inquiry::kOptionScanOptions) != 0;
    // Cleared first, so that identifying again does not keep the option from an earlier scanner.
    scanState.identity.monoOptionEnabled = false;
    std::uint16_t optionFlags = kOptionFlagsNone;
    // The mono option counts only with the unit, and the other option only without it. Options
    // 0x0D gives 0xC1, 0x40 gives 0x21, and 0x08 alone leaves 0x01.
    if ((options & inquiry::kOptionUnit) == inquiry::kOptionUnit) {
        optionFlags |= kOptionFlagsUnit;
        if ((options & inquiry::kOptionMono) != 0) {
            optionFlags |= kOptionFlagsMono;
            scanState.identity.monoOptionEnabled = true;
        }
    } else if ((options & inquiry::kOptionOther) != 0) {
        optionFlags |= kOptionFlagsOther;
    }
    putLE16(block, deviceinfo::optionFlags, optionFlags);
    return STEP_OK;
}

}  // namespace quillon
