/* A minimal host of the QUILLON32 scanner driver: identify the scanner, read what it offers
 * and the default settings, then scan a grey image to grey.pgm and a three-pass colour image
 * to colour.ppm, both of the top-left 4 by 3 inches of the bed at 100 dpi.
 *
 * Everything the driver needs is in quillon.h; example_platform.h stands for the host's own
 * memory, file and text routines. docs/host-guide.md explains each step. */
#include "example_platform.h"
#include "quillon.h"

#define LINES_PER_CALL 64

static int failed(const char* call, long status) {
    examplePrint("%s failed with status %ld\n", call, status);
    return 1;
}

/* Start the scan the block describes and say what it will deliver. */
static int startScan(QuillonScanAttributeBlock* scan, size_t* lineBytes) {
    vScannerStartScan(scan);
    if (scan->header.status != QUILLON_STATUS_SUCCESS)
        return failed("vScannerStartScan", scan->header.status);
    /* The geometry comes from the start, never from the window and resolution alone. */
    *lineBytes = scan->bitsPerSample > 8 ? 2u * scan->lineWidth : scan->lineWidth;
    examplePrint("pass of %u x %u, %lu bytes a line\n", (unsigned)scan->lineWidth, (unsigned)scan->lineCount,
                 (unsigned long)*lineBytes);
    return 0;
}

/* Fetch one pass, lineCount lines of lineBytes, into image, a few lines per call. */
static int readPass(unsigned char* image, size_t lineBytes, unsigned lineCount) {
    QuillonImageRequestBlock request = {0};
    unsigned done = 0;
    while (done < lineCount) {
        /* Never promise more room than is left in the image. */
        request.outputBuffer = image + done * lineBytes;
        request.linesRequested =
            lineCount - done < LINES_PER_CALL ? (int32_t)(lineCount - done) : LINES_PER_CALL;
        vScannerGetImage(&request);
        if (request.header.status != QUILLON_STATUS_LINES_DELIVERED)
            return failed("vScannerGetImage", request.header.status);
        done += (unsigned)request.linesDelivered;
        if (request.linesLeft == 0) break;
    }
    return done == lineCount ? 0 : failed("vScannerGetImage (short pass)", (long)done);
}

/* The defaults, with the area and resolution of both scans. */
static void prepare(QuillonScanAttributeBlock* scan, unsigned short mode) {
    QuillonScanAttributeBlock defaults = {0};
    vDefaultAttribute(&defaults); /* always status 1 once the scanner is identified */
    *scan = defaults;
    scan->mode = mode;
    scan->resolution = 100;
    scan->windowLeft = 0;
    scan->windowTop = 0;
    scan->windowWidth = 4000; /* thousandths of an inch */
    scan->windowHeight = 3000;
}

static int scanGrey(void) {
    QuillonScanAttributeBlock scan;
    size_t lineBytes;
    prepare(&scan, QUILLON_MODE_MONO);
    if (startScan(&scan, &lineBytes) != 0) return 1;
    unsigned char* image = exampleAlloc(lineBytes * scan.lineCount);
    if (image == 0) return failed("allocation", 0);
    int result = readPass(image, lineBytes, scan.lineCount);
    if (result == 0) {
        char header[64];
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
    size_t lineBytes;
    prepare(&scan, QUILLON_MODE_COLOUR_THREE_PASS);
    if (startScan(&scan, &lineBytes) != 0) return 1;
    const size_t plane = lineBytes * scan.lineCount;
    unsigned char* planes = exampleAlloc(3 * plane);
    unsigned char* rgb = exampleAlloc(3 * plane);
    int result = planes == 0 || rgb == 0 ? failed("allocation", 0) : 0;
    for (int channel = 0; channel < 3 && result == 0; ++channel)
        result = readPass(planes + channel * plane, lineBytes, scan.lineCount);
    if (result == 0) {
        /* The call after the third pass finds no scan left. */
        QuillonImageRequestBlock after = {0};
        after.outputBuffer = planes;
        after.linesRequested = 1;
        vScannerGetImage(&after);
        if (after.header.status != QUILLON_STATUS_NO_SCAN)
            result = failed("vScannerGetImage after the scan", after.header.status);
    }
    if (result == 0) {
        for (size_t i = 0; i < plane; ++i)
            for (int channel = 0; channel < 3; ++channel) rgb[3 * i + channel] = planes[channel * plane + i];
        char header[64];
        exampleFormat(header, sizeof header, "P6\n%u %u\n255\n", (unsigned)scan.lineWidth,
                      (unsigned)scan.lineCount);
        result = exampleWriteFile("colour.ppm", header, rgb, 3 * plane);
        examplePrint(result == 0 ? "wrote colour.ppm\n" : "could not write colour.ppm\n");
    }
    if (result != 0) vScannerAbortScan(&scan); /* give up the passes still pending */
    exampleFree(planes);
    exampleFree(rgb);
    return result;
}

int main(void) {
    QuillonDeviceInfoBlock info = {0};
    vInitializeScanner(&info);
    if (info.header.status != QUILLON_STATUS_SUCCESS) return failed("vInitializeScanner", info.header.status);
    examplePrint("scanner model %u, revision %u.%u%u\n", (unsigned)info.modelId,
                 (unsigned)(info.productRevision >> 8), (unsigned)((info.productRevision >> 4) & 15),
                 (unsigned)(info.productRevision & 15));

    /* The lists belong to the host; the device info block says how long they are. */
    QuillonCapabilityBlock caps = {0};
    caps.resolutionList = exampleAlloc(info.resolutionListCount * sizeof caps.resolutionList[0]);
    if (caps.resolutionList == 0) return failed("allocation", 0);
    vScannerCapability(&caps);
    if (caps.header.status != QUILLON_STATUS_SUCCESS) return failed("vScannerCapability", caps.header.status);
    examplePrint("bed %u x %u thousandths of an inch, %u resolutions from %u to %u dpi, %s\n",
                 (unsigned)caps.maxWidth, (unsigned)caps.maxHeight, (unsigned)info.resolutionListCount,
                 (unsigned)caps.resolutionList[0],
                 (unsigned)caps.resolutionList[info.resolutionListCount - 1],
                 (caps.modeBits & QUILLON_CAP_MODE_CHANNELS) ? "colour" : "grey only");
    exampleFree(caps.resolutionList);

    QuillonScanAttributeBlock defaults = {0};
    vDefaultAttribute(&defaults);
    examplePrint("defaults: %u dpi, %u bits, %u x %u pixels\n", (unsigned)defaults.resolution,
                 (unsigned)defaults.bitsPerSample, (unsigned)defaults.lineWidth,
                 (unsigned)defaults.lineCount);

    if (scanGrey() != 0) return 1;
    return scanColour();
}
