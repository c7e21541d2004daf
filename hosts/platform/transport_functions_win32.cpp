#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/transport_functions.h"
#include "scanner_driver.h"
#include "scsi_scanners.h"

namespace quillon::host {

// QUILLON32.dll imports TALVEX32.dll, so it is loaded by the time a host calls the driver.
void* transportFunction(const char* name) {
    HMODULE transport = GetModuleHandleA("TALVEX32.dll");
    if (transport == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(transport, name));
}

// The transport asks the same adapter the same way when it opens the scanner, so both come to
// the same limit.
std::uint32_t transportMaxTransfer() {
    const char* device = std::getenv("TALVEX_DEVICE");
    if (device == nullptr || *device == '\0') return 0;
    return os_scsi::adapterMaxTransfer(os_scsi::devicePath(device));
}

}  // namespace quillon::host
