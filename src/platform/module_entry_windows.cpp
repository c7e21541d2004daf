#include <windows.h>

#include "platform/module_load_hook.h"

// Process attach puts the tables in place. A FreeLibrary (no reserved pointer) mid-scan gives
// the scan's memory handles back; at process exit the system reclaims them, and other threads
// may have been stopped inside a call, so the state is left alone then.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) quillon::platform::onModuleLoad();
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) quillon::platform::onModuleUnload();
    return TRUE;
}
