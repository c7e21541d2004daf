/* A C host: initialises the driver beside a stand-in transport and checks the answer. */
#include <stdio.h>
#include <string.h>

#include "quillon.h"

int main(void) {
    QuillonDeviceInfoBlock info;
    memset(&info, 0, sizeof info);
    info.header.callerWord = 0xBEEF;
    vInitializeScanner(&info);
    printf("status %ld model %u revision 0x%04X\n", (long)info.header.status, info.modelId,
           info.productRevision);
    if (info.header.status != QUILLON_STATUS_SUCCESS || info.modelId != 21 ||
        info.productRevision != 0x0100 || info.resolutionListCount != 250 || info.header.callerWord != 0xBEEF)
        return 1;
    return 0;
}
