/*
 * Ties the platform's load and unload hooks to the command table and the scan state.
 */
#include "interface/module_load.h"

#include "command/command_table.h"
#include "common/scan_state.h"
#include "image/colour_passes.h"
#include "lines/line_processing.h"
#include "platform/module_load_hook.h"

namespace quillon {

void loadModule() { loadCommandTable(); }

void platform::onModuleLoad() { loadModule(); }

void platform::onModuleUnload() { abandonScan(); }

void resetModuleForTests() {
    // Comes before the resets, which overwrite the state that describes the scan.
    releaseScanBuffers();
    scanState = ScanState{};
    lineProcessing = LineProcessing{};
    loadModule();
}

}  // namespace quillon
