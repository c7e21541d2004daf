/* A C host under wine: QUILLON32.dll beside the emulator's TALVEX32.dll, both from bin/. It
 * configures the emulator through its named exports, identifies the scanner through a long
 * warm-up and scans a small page, all on simulated time: the emulator points the driver's
 * GetTickCount at its virtual clock, so no wait may take real time. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "quillon.h"
#include "talvex_emulator.h"
#include "trace_time.h"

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

    QuillonScanAttributeBlock scan;
    memset(&scan, 0, sizeof scan);
    vDefaultAttribute(&scan);
    scan.resolution = 150;
    scan.windowWidth = 2000;
    scan.windowHeight = 1000;
    vScannerStartScan(&scan);
    printf("start status %ld, %u x %u\n", (long)scan.header.status, scan.lineWidth, scan.lineCount);
    if (scan.header.status != QUILLON_STATUS_SUCCESS || scan.lineWidth != 300 || scan.lineCount != 150)
        return 1;

    unsigned char* buffer = malloc(300 * 150);
    QuillonImageRequestBlock request;
    memset(&request, 0, sizeof request);
    request.outputBuffer = buffer;
    request.linesRequested = 150;
    vScannerGetImage(&request);
    printf("image status %ld, %ld lines, %ld left\n", (long)request.header.status,
           (long)request.linesDelivered, (long)request.linesLeft);
    /* The chart's top-left corner: white, with the first registration mark from 0.3 inch. */
    int ok = request.header.status == 0 && request.linesDelivered == 150 && request.linesLeft == 0 &&
             buffer[0] == 255 && buffer[50 * 300 + 50] == 0;
    free(buffer);
    if (!ok) return 1;

    /* The warm-up and the data-ready delay passed on the simulated clock, and so did the
     * driver's waits through them: the last READ comes after both. */
    const double simulated = lastTracedCommandSeconds("host_emulator.trace");
    printf("last command at %.3f s of simulated time\n", simulated);
    if (simulated < 20.0 + 9.0) {
        printf("the simulated clock did not pass the warm-up and the data-ready delay\n");
        return 1;
    }
    return 0;
}
