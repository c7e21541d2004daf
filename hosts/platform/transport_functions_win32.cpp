#include <windows.h>

#include "platform/transport_functions.h"

namespace quillon::host {

// QUILLON32.dll imports TALVEX32.dll, so it is loaded by the time a host calls the driver.
void* transportFunction(const char* name) {
    HMODULE transport = GetModuleHandleA("TALVEX32.dll");
    if (transport == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(transport, name));
}

}  // namespace quillon::host
