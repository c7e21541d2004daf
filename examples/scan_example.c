/* A complete host of the QUILLON32 scanner driver: identify the scanner, read what it offers
 * and the default settings, then scan a grey image to grey.pgm and a three-pass colour image
 * to colour.ppm, both of the top-left 4 by 3 inches of the bed at 100 dpi. It stops at the
 * first failure, says which call failed with which status, gives up the scan and exits 1.
 *
 * Everything the driver needs is in quillon.h; example_platform.h stands for the host's own
 * memory, file and text routines. It compiles as C89 and later and as C++98 and later;
 * docs/host-guide.md explains each step. */
#include "example_platform.h"
#include "quillon.h"

#define LINES_PER_CALL 64

static int failed(const char* call, long status) {
    examplePrint("%s failed with status %ld\n", call, status);
    return 1;
}

/* Ends a scan that failed part-way: the passes still pending are given up, so that no later
 * call starts one. Only the block's header is used. */
static void abortScan(void) {
    QuillonBlockHeader header;
    exampleZero(&header, sizeof header);
    vScannerAbortScan(&header);
}

/* Bytes of one line of the pass the start reported (docs/host-guide.md, "Sizing buffers"). */
static size_t lineBytesOf(const QuillonScanAttributeBlock* scan) {
    if (scan->bitsPerSample > 8) return 2u * scan->lineWidth;
    return scan->lineWidth; /* one byte a sample, or a packed bi-level line's bytes */
}

/* Start the scan the block describes and say what it will deliver. */
static int startScan(QuillonScanAttributeBlock* scan, size_t* lineBytes) {
    vScannerStartScan(scan);
    if (scan->header.status != QUILLON_STATUS_SUCCESS) {
        abortScan(); /* a failed colour start may leave passes pending */
        return failed("vScannerStartScan", scan->header.status);
    }
    /* The geometry comes from the start, never from the window and resolution alone. */
    *lineBytes = lineBytesOf(scan);
    examplePrint("pass of %u x %u, %lu bytes a line\n", (unsigned)scan->lineWidth, (unsigned)scan->lineCount,
                 (unsigned long)*lineBytes);
    return 0;
}

/* Fetch one pass, lineCount lines of lineBytes, into image, a few lines per call. */
static int readPass(unsigned char* image, size_t lineBytes, unsigned lineCount) {
    QuillonImageRequestBlock request;
    unsigned done = 0;
    exampleZero(&request, sizeof request);
    while (done < lineCount) {
        /* Never promise more room than is left in the image. */
        request.outputBuffer = image + done * lineBytes;
        request.linesRequested =
            lineCount - done < LINES_PER_CALL ? (int32_t)(lineCount - done) : LINES_PER_CALL;
        vScannerGetImage(&request);
        if (request.header.status != QUILLON_STATUS_LINES_DELIVERED) {
            abortScan();
            return failed("vScannerGetImage", request.header.status);
        }
        done += (unsigned)request.linesDelivered;
        if (request.linesLeft == 0) break;
    }
    if (done != lineCount) {
        abortScan();
        return failed("vScannerGetImage (short pass)", (long)done);
    }
    return 0;
}

/* The defaults, with the area and resolution of both scans. */
static int prepare(QuillonScanAttributeBlock* scan, unsigned short mode) {
    exampleZero(scan, sizeof *scan);
    vDefaultAttribute(scan);
    if (scan->header.status != QUILLON_STATUS_SUCCESS)
        return failed("vDefaultAttribute", scan->header.status);
    scan->mode = mode;
    scan->resolution = 100;
    scan->windowLeft = 0;
    scan->windowTop = 0;
    scan->windowWidth = 4000; /* thousandths of an inch */
    scan->windowHeight = 3000;
    return 0;
}

static int scanGrey(void) {
    QuillonScanAttributeBlock scan;
    size_t lineBytes = 0;
    unsigned char* image;
    int result;
    char header[64];
    if (prepare(&scan, QUILLON_MODE_MONO) != 0 || startScan(&scan, &lineBytes) != 0) return 1;
    image = (unsigned char*)exampleAlloc(lineBytes * scan.lineCount);
    if (image == 0) {
        abortScan();
        return failed("allocation", 0);
    }
    result = readPass(image, lineBytes, scan.lineCount);
    if (result == 0) {
        exampleFormat(header, sizeof header, "P5\n%u %u\n255\n", (unsigned)scan.lineWidth,
                      (unsigned)scan.lineCount);
        result = exampleWriteFile("grey.pgm", header, image, lineBytes * scan.lineCount);
        examplePrint(result == 0 ? "wrote grey.pgm\n" : "could not write grey.pgm\n");
    }
    exampleFree(image);
    return result;
}

/* Three passes, one channel each, with the geometry of the first; interleaved into RGB. */
static int scanColour(void) {
    QuillonScanAttributeBlock scan;
    QuillonImageRequestBlock after;
    size_t lineBytes = 0, plane, i;
    unsigned char *planes, *rgb;
    int channel, result = 0;
    char header[64];
    if (prepare(&scan, QUILLON_MODE_COLOUR_THREE_PASS) != 0 || startScan(&scan, &lineBytes) != 0) return 1;
    plane = lineBytes * scan.lineCount;
    planes = (unsigned char*)exampleAlloc(3 * plane);
    rgb = (unsigned char*)exampleAlloc(3 * plane);
    if (planes == 0 || rgb == 0) {
        abortScan();
        result = failed("allocation", 0);
    }
    /* Each pass's first call starts it: a failure there ends the scan like any other. */
    for (channel = 0; channel < 3 && result == 0; ++channel)
        result = readPass(planes + channel * plane, lineBytes, scan.lineCount);
    if (result == 0) {
        /* The call after the third pass finds no scan left. */
        exampleZero(&after, sizeof after);
        after.outputBuffer = planes;
        after.linesRequested = 1;
        vScannerGetImage(&after);
        if (after.header.status != QUILLON_STATUS_NO_SCAN)
            result = failed("vScannerGetImage after the scan", after.header.status);
    }
    if (result == 0) {
        for (i = 0; i < plane; ++i)
            for (channel = 0; channel < 3; ++channel) rgb[3 * i + channel] = planes[channel * plane + i];
        exampleFormat(header, sizeof header, "P6\n%u %u\n255\n", (unsigned)scan.lineWidth,
                      (unsigned)scan.lineCount);
        result = exampleWriteFile("colour.ppm", header, rgb, 3 * plane);
        examplePrint(result == 0 ? "wrote colour.ppm\n" : "could not write colour.ppm\n");
    }
    exampleFree(planes);
    exampleFree(rgb);
    return result;
}

int main(void) {
    QuillonDeviceInfoBlock info;
    QuillonCapabilityBlock caps;
    QuillonScanAttributeBlock defaults;

    /* Selectors 0 and 0: the transport's first scanner (docs/host-guide.md, "Choosing a
     * scanner"). */
    exampleZero(&info, sizeof info);
    vInitializeScanner(&info);
    if (info.header.status != QUILLON_STATUS_SUCCESS) return failed("vInitializeScanner", info.header.status);
    examplePrint("scanner model %u, revision %u.%u%u\n", (unsigned)info.modelId,
                 (unsigned)(info.productRevision >> 8), (unsigned)((info.productRevision >> 4) & 15),
                 (unsigned)(info.productRevision & 15));

    /* The lists belong to the host; the device info block says how long they are. */
    exampleZero(&caps, sizeof caps);
    caps.resolutionList = (uint16_t*)exampleAlloc(info.resolutionListCount * sizeof caps.resolutionList[0]);
    if (caps.resolutionList == 0) return failed("allocation", 0);
    vScannerCapability(&caps);
    if (caps.header.status != QUILLON_STATUS_SUCCESS) {
        exampleFree(caps.resolutionList);
        return failed("vScannerCapability", caps.header.status);
    }
    examplePrint("bed %u x %u thousandths of an inch, %u resolutions from %u to %u dpi, %s\n",
                 (unsigned)caps.maxWidth, (unsigned)caps.maxHeight, (unsigned)info.resolutionListCount,
                 (unsigned)caps.resolutionList[0],
                 (unsigned)caps.resolutionList[info.resolutionListCount - 1],
                 (caps.modeBits & QUILLON_CAP_MODE_CHANNELS) ? "colour" : "grey only");
    exampleFree(caps.resolutionList);

    exampleZero(&defaults, sizeof defaults);
    vDefaultAttribute(&defaults);
    if (defaults.header.status != QUILLON_STATUS_SUCCESS)
        return failed("vDefaultAttribute", defaults.header.status);
    examplePrint("defaults: %u dpi, %u bits, %u x %u pixels\n", (unsigned)defaults.resolution,
                 (unsigned)defaults.bitsPerSample, (unsigned)defaults.lineWidth,
                 (unsigned)defaults.lineCount);

    if (scanGrey() != 0) return 1;
    return scanColour();
}
