#include "device/capability.h"

#include "interface/status.h"

namespace quillon {

// Arrives with its own change; until then the call reports that no scan can run.
void scannerCapability(void* block) { writeStatus(block, STATUS_NO_SCAN); }

}  // namespace quillon
