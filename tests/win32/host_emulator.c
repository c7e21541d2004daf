/* A C host under wine: QUILLON32.dll beside the emulator's TALVEX32.dll, both from bin/. It
 * configures the emulator through its named exports, identifies the scanner through a long
 * warm-up and scans a small page, all on simulated time: the emulator points the driver's
 * GetTickCount at its virtual clock, so no wait may take real time. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "corner_scan_host.h"
#include "quillon.h"
#include "talvex_emulator.h"

int main(void) {
    if (talvexConfigure("colour=red") == 0 || strstr(talvexLastError(), "'colour'") == NULL) {
        printf("an unknown setting was not refused by name: %s\n", talvexLastError());
        return 1;
    }
    if (talvexConfigure(
            "model=300; time=simulated; warmup-ms=20000; data-ready-ms=9000; trace=host_emulator.trace") !=
        0) {
        printf("configuration refused: %s\n", talvexLastError());
        return 1;
    }

    QuillonDeviceInfoBlock info;
    memset(&info, 0, sizeof info);
    vInitializeScanner(&info);
    printf("status %ld model %u revision 0x%04X\n", (long)info.header.status, info.modelId,
           info.productRevision);
    if (info.header.status != QUILLON_STATUS_SUCCESS || info.modelId != 21 || info.productRevision != 0x0100)
        return 1;

    if (!scanChartCorner()) return 1;
    return passedWarmUpAndDataDelay("host_emulator.trace", 20.0, 9.0) ? 0 : 1;
}
