/* For the C hosts on the emulator: the scan both of them make after identifying the scanner,
 * and the check that it ran on simulated time. */
#ifndef QUILLON_TESTS_CORNER_SCAN_HOST_H
#define QUILLON_TESTS_CORNER_SCAN_HOST_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "quillon.h"
#include "trace_time.h"

/* A 300 x 150 grey scan of the chart's top-left corner at 150 dpi: 1 when it comes out white
 * with the first registration mark from 0.3 inch. */
static int scanChartCorner(void) {
    QuillonScanAttributeBlock scan;
    memset(&scan, 0, sizeof scan);
    vDefaultAttribute(&scan);
    scan.resolution = 150;
    scan.windowWidth = 2000;
    scan.windowHeight = 1000;
    vScannerStartScan(&scan);
    printf("start status %ld, %u x %u\n", (long)scan.header.status, scan.lineWidth, scan.lineCount);
    if (scan.header.status != QUILLON_STATUS_SUCCESS || scan.lineWidth != 300 || scan.lineCount != 150)
        return 0;

    unsigned char* buffer = malloc(300 * 150);
    QuillonImageRequestBlock request;
    memset(&request, 0, sizeof request);
    request.outputBuffer = buffer;
    request.linesRequested = 150;
    vScannerGetImage(&request);
    printf("image status %ld, %ld lines, %ld left\n", (long)request.header.status,
           (long)request.linesDelivered, (long)request.linesLeft);
    const int ok = request.header.status == 0 && request.linesDelivered == 150 && request.linesLeft == 0 &&
                   buffer[0] == 255 && buffer[50 * 300 + 50] == 0;
    free(buffer);
    return ok;
}

/* 1 when the trace shows the warm-up and the data-ready delay passed on the simulated clock,
 * and so did the driver's waits through them: the last READ comes after both. */
static int passedWarmUpAndDataDelay(const char* trace, double warmUpSeconds, double dataReadySeconds) {
    const double simulated = lastTracedCommandSeconds(trace);
    printf("last command at %.3f s of simulated time\n", simulated);
    if (simulated >= warmUpSeconds + dataReadySeconds) return 1;
    printf("the simulated clock did not pass the warm-up and the data-ready delay\n");
    return 0;
}

#endif
