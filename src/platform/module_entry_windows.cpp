#include <windows.h>

#include "platform/module_load_hook.h"

// Process attach puts the tables in place; detach and thread notifications need no work.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) quillon::platform::onModuleLoad();
    return TRUE;
}
