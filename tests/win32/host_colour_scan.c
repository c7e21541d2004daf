/* A C host under wine: a small three-pass colour scan, widened to twice the scanner's
 * resolution, through the real QUILLON32.dll and the emulator's TALVEX32.dll. Each pass is
 * delivered in calls that split the read blocks; the three channels must differ where the
 * chart has colour, and the call after the third pass reports that no scan is left. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "quillon.h"
#include "talvex_emulator.h"

static int fail(const char* what, long status) {
    printf("%s: status %ld\n", what, status);
    return 1;
}

int main(void) {
    if (talvexConfigure("model=300; time=simulated; warmup-ms=0") != 0) return fail(talvexLastError(), 0);

    QuillonDeviceInfoBlock info;
    memset(&info, 0, sizeof info);
    vInitializeScanner(&info);
    if (info.header.status != QUILLON_STATUS_SUCCESS) return fail("initialise", info.header.status);

    /* The colour patches row of the chart: 0.3 to 8.2 inches across, 1.6 to 2.1 down. */
    QuillonScanAttributeBlock scan;
    memset(&scan, 0, sizeof scan);
    vDefaultAttribute(&scan);
    scan.mode = QUILLON_MODE_COLOUR_THREE_PASS;
    scan.resolution = 600;
    scan.windowLeft = 200;
    scan.windowTop = 1700;
    scan.windowWidth = 8000;
    scan.windowHeight = 300;
    vScannerStartScan(&scan);
    if (scan.header.status != QUILLON_STATUS_SUCCESS) return fail("start", scan.header.status);
    const unsigned width = scan.lineWidth, lines = scan.lineCount;
    printf("pass geometry %u x %u\n", width, lines);
    /* The scanner counts the window's extent inclusively: 2401 by 91 pixels at 300 dpi. */
    if (width != 4802 || lines != 182) return fail("geometry", 0);

    unsigned char* channels[3];
    for (int c = 0; c < 3; ++c) channels[c] = malloc((size_t)width * lines);
    QuillonImageRequestBlock request;
    memset(&request, 0, sizeof request);
    for (int c = 0; c < 3; ++c) {
        unsigned done = 0;
        while (done < lines) {
            request.outputBuffer = channels[c] + (size_t)done * width;
            request.linesRequested = 17;
            vScannerGetImage(&request);
            if (request.header.status != QUILLON_STATUS_LINES_DELIVERED)
                return fail("get image", request.header.status);
            done += (unsigned)request.linesDelivered;
            if ((unsigned)request.linesLeft != lines - done) return fail("lines left", request.linesLeft);
        }
    }
    request.outputBuffer = channels[0];
    vScannerGetImage(&request);
    if (request.header.status != QUILLON_STATUS_NO_SCAN)
        return fail("after the third pass", request.header.status);

    /* The middle line: somewhere the red and the blue channel must be far apart. */
    unsigned long differing = 0;
    const unsigned char* red = channels[0] + (size_t)(lines / 2) * width;
    const unsigned char* blue = channels[2] + (size_t)(lines / 2) * width;
    for (unsigned x = 0; x < width; ++x)
        if (abs(red[x] - blue[x]) > 100) ++differing;
    printf("%lu of %u pixels differ between red and blue\n", differing, width);
    for (int c = 0; c < 3; ++c) free(channels[c]);
    return differing > width / 10 ? 0 : fail("channels", 0);
}
