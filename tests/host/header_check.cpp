// Compiled only: the host header stands alone in C++, with its layout checks.
#include "quillon.h"

static_assert(sizeof(QuillonImageRequestBlock) == 26);

int quillonHeaderCheckCxx() {
    QuillonImageRequestBlock request{};
    request.linesRequested = 1;
    void(QUILLON_CALL * start)(QuillonScanAttributeBlock*) = vScannerStartScan;
    return request.linesRequested + (start != nullptr);
}
