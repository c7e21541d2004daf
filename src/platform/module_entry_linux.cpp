#include "platform/module_load_hook.h"

// The shared object's load-time set-up, the counterpart of DllMain's process attach.
__attribute__((constructor)) static void quillonModuleLoad() { quillon::platform::onModuleLoad(); }

// dlclose mid-scan: the scan's buffers go back with the library.
__attribute__((destructor)) static void quillonModuleUnload() { quillon::platform::onModuleUnload(); }
