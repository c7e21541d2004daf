// What the library does when the loader brings it into a process. The module entry of each
// system calls it; the library above defines it, so the entry needs nothing from above.
#pragma once

namespace quillon::platform {

void onModuleLoad();

// A FreeLibrary or dlclose: gives back what a scan still holds.
void onModuleUnload();

}  // namespace quillon::platform
