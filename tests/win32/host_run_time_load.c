/* A host that loads QUILLON32.dll at run time through the header's export types, as the host
 * guide shows. Beside a transport with only ordinals 2 and 3 (every real one) the driver and
 * the TWAIN source load and the driver identifies the scanner; where there is no transport at
 * all the load fails with ERROR_MOD_NOT_FOUND, which a host reports instead of failing to start.
 *   host_run_time_load present | absent */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "quillon.h"

static FARPROC entry(HMODULE module, const char* name) {
    FARPROC found = GetProcAddress(module, name);
    if (found == NULL) printf("QUILLON32.dll has no %s\n", name);
    return found;
}

static int present(void) {
    const DWORD flags = LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
    HMODULE driver = LoadLibraryExA("QUILLON32.dll", NULL, flags);
    HMODULE source = LoadLibraryExA("QUILLON.ds", NULL, flags);
    if (driver == NULL || source == NULL) {
        printf("load failed beside an ordinals-only transport: error %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    QuillonInitializeScannerProc initialize =
        (QuillonInitializeScannerProc)(void*)entry(driver, "vInitializeScanner");
    QuillonScannerCapabilityProc capability =
        (QuillonScannerCapabilityProc)(void*)entry(driver, "vScannerCapability");
    QuillonDefaultAttributeProc defaults =
        (QuillonDefaultAttributeProc)(void*)entry(driver, "vDefaultAttribute");
    QuillonScannerStartScanProc start =
        (QuillonScannerStartScanProc)(void*)entry(driver, "vScannerStartScan");
    QuillonScannerGetImageProc getImage =
        (QuillonScannerGetImageProc)(void*)entry(driver, "vScannerGetImage");
    QuillonScannerAbortScanProc abortScan =
        (QuillonScannerAbortScanProc)(void*)entry(driver, "vScannerAbortScan");
    if (!initialize || !capability || !defaults || !start || !getImage || !abortScan) return 1;

    /* Before any initialise the stop command finds no scanner: the transport fails it. */
    QuillonBlockHeader stop;
    memset(&stop, 0, sizeof stop);
    abortScan(&stop);
    QuillonDeviceInfoBlock info;
    memset(&info, 0, sizeof info);
    initialize(&info);
    QuillonScanAttributeBlock scan;
    memset(&scan, 0, sizeof scan);
    defaults(&scan);
    printf("abort first %ld; status %ld, model %u; defaults status %ld, %u dpi\n", (long)stop.status,
           (long)info.header.status, info.modelId, (long)scan.header.status, scan.resolution);
    const int ok = stop.status == QUILLON_STATUS_TRANSPORT_FAILURE &&
                   info.header.status == QUILLON_STATUS_SUCCESS && info.modelId == QUILLON_MODEL_300 &&
                   scan.header.status == QUILLON_STATUS_SUCCESS && scan.resolution == 300;
    FreeLibrary(source);
    FreeLibrary(driver);
    return ok ? 0 : 1;
}

static int absent(void) {
    HMODULE driver = LoadLibraryExA("QUILLON32.dll", NULL, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    const DWORD error = GetLastError();
    printf("without a transport: %s, error %lu\n", driver ? "loaded" : "not loaded", (unsigned long)error);
    return driver == NULL && error == ERROR_MOD_NOT_FOUND ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "present") == 0) return present();
    if (argc == 2 && strcmp(argv[1], "absent") == 0) return absent();
    printf("usage: host_run_time_load present|absent\n");
    return 2;
}
