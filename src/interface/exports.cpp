// The six exports. Each takes the host's block and reports only through its status.
#include "interface/exports.h"

#include "command/status_report.h"
#include "common/scan_state.h"
#include "device/capability.h"
#include "device/defaults.h"
#include "device/identify.h"
#include "image/colour_passes.h"
#include "image/delivery.h"
#include "platform/calling_convention.h"

#if defined(_WIN32)
#define QUILLON_EXPORT
#else
#define QUILLON_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// The exports that read the model profile refuse to run before an identification.
bool refusedWithoutProfile(void* block) {
    if (quillon::scanState.identity.profile != nullptr) return false;
    quillon::writeStatus(block, quillon::STATUS_NOT_IDENTIFIED);
    return true;
}

}  // namespace

// A null block has no status to report into; such a call does nothing.
extern "C" {

QUILLON_EXPORT void QUILLON_STDCALL vInitializeScanner(void* block) {
    if (block == nullptr) return;
    quillon::initializeScanner(block);
}

QUILLON_EXPORT void QUILLON_STDCALL vScannerCapability(void* block) {
    if (block == nullptr || refusedWithoutProfile(block)) return;
    quillon::scannerCapability(block);
}

QUILLON_EXPORT void QUILLON_STDCALL vDefaultAttribute(void* block) {
    if (block == nullptr || refusedWithoutProfile(block)) return;
    quillon::defaultAttribute(block);
}

QUILLON_EXPORT void QUILLON_STDCALL vScannerStartScan(void* block) {
    if (block == nullptr || refusedWithoutProfile(block)) return;
    quillon::startPass(quillon::PassOrder::first, block);
}

QUILLON_EXPORT void QUILLON_STDCALL vScannerGetImage(void* block) {
    if (block == nullptr) return;
    quillon::scannerGetImage(block);
}

QUILLON_EXPORT void QUILLON_STDCALL vScannerAbortScan(void* block) {
    if (block == nullptr) return;
    quillon::scannerAbortScan(block);
}

}  // extern "C"
