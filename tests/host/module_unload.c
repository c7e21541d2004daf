/* dlclose in the middle of a three-pass colour scan, twice: the library gives the scan's
 * buffers back as it goes (the asan preset's leak check finds any it kept), the module really
 * leaves the process, and the next dlopen starts from load-time state (no scanner identified).
 * Run as: host_module_unload path/to/libquillon32.so */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "quillon.h"
#include "talvex_emulator.h"

typedef void(QUILLON_CALL* Export)(void*);

static int fail(const char* what, long status) {
    printf("%s: %ld\n", what, status);
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 2) return fail("no module given", 0);
    for (int load = 0; load < 2; ++load) {
        void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
        if (module == NULL) return fail(dlerror(), load);
        Export initialize = (Export)dlsym(module, "vInitializeScanner");
        Export defaults = (Export)dlsym(module, "vDefaultAttribute");
        Export start = (Export)dlsym(module, "vScannerStartScan");
        Export getImage = (Export)dlsym(module, "vScannerGetImage");
        if (!initialize || !defaults || !start || !getImage) return fail("missing export", load);

        QuillonScanAttributeBlock scan;
        memset(&scan, 0, sizeof scan);
        start(&scan);
        if (scan.header.status != QUILLON_STATUS_NOT_IDENTIFIED)
            return fail("start before identification", scan.header.status);

        if (talvexConfigure("model=300; time=simulated; warmup-ms=0") != 0) return fail(talvexLastError(), 0);
        QuillonDeviceInfoBlock info;
        memset(&info, 0, sizeof info);
        initialize(&info);
        if (info.header.status != QUILLON_STATUS_SUCCESS) return fail("identification", info.header.status);
        defaults(&scan);
        scan.mode = QUILLON_MODE_COLOUR_THREE_PASS;
        scan.resolution = 1200;
        scan.windowWidth = 1000;
        scan.windowHeight = 300;
        start(&scan);
        if (scan.header.status != QUILLON_STATUS_SUCCESS) return fail("start", scan.header.status);
        QuillonImageRequestBlock request;
        memset(&request, 0, sizeof request);
        request.outputBuffer = malloc((size_t)scan.lineWidth * 5);
        request.linesRequested = 5;
        getImage(&request);
        free(request.outputBuffer);
        if (request.header.status != QUILLON_STATUS_LINES_DELIVERED)
            return fail("delivery", request.header.status);

        dlclose(module);
        if (dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD) != NULL) return fail("still loaded after dlclose", load);
    }
    printf("two loads, each closed mid-scan\n");
    return 0;
}
