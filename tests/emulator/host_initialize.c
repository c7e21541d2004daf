/* A C host on the real Linux modules: libquillon32.so with libtalvex32.so behind it. It
 * identifies the scanner through a long warm-up and scans a small page, all on the emulator's
 * simulated time, which the driver's waits share: no wait may take real time. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "quillon.h"
#include "talvex_emulator.h"

static double seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

/* With no argument the host configures the emulator itself; with "environment" it leaves that
 * to TALVEX_SETTINGS, and with "refused" it expects the TALVEX_SETTINGS given to be refused. */
int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    if (strcmp(mode, "") == 0) {
        if (talvexConfigure("colour=red") == 0 || strstr(talvexLastError(), "'colour'") == NULL) {
            printf("an unknown setting was not refused by name: %s\n", talvexLastError());
            return 1;
        }
        /* A folder as document is refused with its reason; nothing unwinds into the host. */
        if (talvexConfigure("document=/") == 0 || strstr(talvexLastError(), "cannot read '/'") == NULL) {
            printf("a folder as document was not refused: %s\n", talvexLastError());
            return 1;
        }
        if (talvexConfigure("model=600; warmup-ms=20000; data-ready-ms=9000") != 0) {
            printf("configuration refused: %s\n", talvexLastError());
            return 1;
        }
    }
    const double start = seconds();

    QuillonDeviceInfoBlock info;
    memset(&info, 0, sizeof info);
    vInitializeScanner(&info);
    printf("status %ld model %u revision 0x%04X\n", (long)info.header.status, info.modelId,
           info.productRevision);
    if (strcmp(mode, "refused") == 0) return info.header.status == QUILLON_STATUS_TRANSPORT_FAILURE ? 0 : 1;
    if (info.header.status != QUILLON_STATUS_SUCCESS || info.modelId != 9 || info.productRevision != 0x0105)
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
    const int ok = request.header.status == 0 && request.linesDelivered == 150 && request.linesLeft == 0 &&
                   buffer[0] == 255 && buffer[50 * 300 + 50] == 0;
    free(buffer);
    if (!ok) return 1;

    const double took = seconds() - start;
    printf("took %.3f s of real time\n", took);
    if (took > 5.0) {
        printf("the driver waited in real time: its clock is not the emulator's\n");
        return 1;
    }
    return 0;
}
