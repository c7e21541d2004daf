#include "platform/module_load_hook.h"

// The shared object's load-time set-up, the counterpart of DllMain's process attach.
__attribute__((constructor)) static void quillonModuleLoad() { quillon::platform::onModuleLoad(); }
