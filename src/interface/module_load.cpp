#include "interface/module_load.h"

#include "command/command_table.h"
#include "interface/scan_state.h"

namespace quillon {

void loadModule() { loadCommandTable(); }

void resetModuleForTests() {
    releaseScanBuffers();
    scanState = ScanState{};
    loadModule();
}

}  // namespace quillon
