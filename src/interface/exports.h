// The six exports as the library itself declares them: each takes the host's block untyped.
// Hosts use include/quillon.h, whose typed declarations name the same functions.
#pragma once

#include "platform/calling_convention.h"

extern "C" {
void QUILLON_STDCALL vInitializeScanner(void* block);
void QUILLON_STDCALL vScannerCapability(void* block);
void QUILLON_STDCALL vDefaultAttribute(void* block);
void QUILLON_STDCALL vScannerStartScan(void* block);
void QUILLON_STDCALL vScannerGetImage(void* block);
void QUILLON_STDCALL vScannerAbortScan(void* block);
}
