/* A C host on the real Linux modules: libquillon32.so with libtalvex32.so behind it. It
 * identifies the scanner through a long warm-up and scans a small page, all on the emulator's
 * simulated time, which the driver's waits share: no wait may take real time. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "corner_scan_host.h"
#include "quillon.h"
#include "talvex_emulator.h"

/* With no argument the host configures the emulator itself; with "environment TRACE" it leaves
 * that to TALVEX_SETTINGS, which writes its trace to TRACE, and with "refused" it expects the
 * TALVEX_SETTINGS given to be refused. */
int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    const char* trace = argc > 2 ? argv[2] : "host_linux_modules.trace";
    if (strcmp(mode, "") == 0) {
        if (talvexConfigure("colour=red") == 0 || strstr(talvexLastError(), "'colour'") == NULL) {
            printf("an unknown setting was not refused by name: %s\n", talvexLastError());
            return 1;
        }
        /* A folder as document is refused with its reason; nothing unwinds into the host. */
        if (talvexConfigure("document=/") == 0 ||
            strstr(talvexLastError(), "cannot read '/': it is a folder") == NULL) {
            printf("a folder as document was not refused: %s\n", talvexLastError());
            return 1;
        }
        if (talvexConfigure(
                "model=600; warmup-ms=20000; data-ready-ms=9000; trace=host_linux_modules.trace") != 0) {
            printf("configuration refused: %s\n", talvexLastError());
            return 1;
        }
    }
    QuillonDeviceInfoBlock info;
    memset(&info, 0, sizeof info);
    vInitializeScanner(&info);
    printf("status %ld model %u revision 0x%04X\n", (long)info.header.status, info.modelId,
           info.productRevision);
    if (strcmp(mode, "refused") == 0) return info.header.status == QUILLON_STATUS_TRANSPORT_FAILURE ? 0 : 1;
    if (info.header.status != QUILLON_STATUS_SUCCESS || info.modelId != 9 || info.productRevision != 0x0105)
        return 1;

    if (!scanChartCorner()) return 1;
    return passedWarmUpAndDataDelay(trace, 20.0, 9.0) ? 0 : 1;
}
