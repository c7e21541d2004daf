#include <windows.h>

#include "platform/module_load_hook.h"

// The DLL is linked without the C runtime's start-up (src/CMakeLists.txt says why), so the
// static constructors it holds run here, last first, as that start-up runs them. Code that
// needs the runtime's exit handlers finds no atexit and fails to link.
extern "C" void (*__CTOR_LIST__[])();

static void runConstructors() {
    // Entry 0 is the count, or -1 when the list ends at a null entry.
    auto count = reinterpret_cast<UINT_PTR>(__CTOR_LIST__[0]);
    if (count == static_cast<UINT_PTR>(-1))
        for (count = 0; __CTOR_LIST__[count + 1] != nullptr; ++count) {
        }
    for (UINT_PTR i = count; i >= 1; --i) __CTOR_LIST__[i]();
}

// Process attach puts the tables in place. A FreeLibrary (no reserved pointer) mid-scan gives
// the scan's memory handles back; at process exit the system reclaims them, and other threads
// may have been stopped inside a call, so the state is left alone then.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        runConstructors();
        quillon::platform::onModuleLoad();
    }
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) quillon::platform::onModuleUnload();
    return TRUE;
}
