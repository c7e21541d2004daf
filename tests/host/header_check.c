/* Compiled only: the host header stands alone in C, with its layout checks. */
#include "quillon.h"

int quillonHeaderCheckC(void) {
    QuillonScanAttributeBlock block = {0};
    block.mode = QUILLON_MODE_COLOUR_THREE_PASS;
    return (int)sizeof block + (int)offsetof(QuillonScanAttributeBlock, toneTable);
}
