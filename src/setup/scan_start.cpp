#include "setup/scan_start.h"

#include "interface/status.h"

namespace quillon {

// Arrive with their own change; until then the calls report that no scan can run.
void scannerStartScan(void* block) { writeStatus(block, STATUS_NO_SCAN); }
void scannerAbortScan(void* block) { writeStatus(block, STATUS_NO_SCAN); }

}  // namespace quillon
