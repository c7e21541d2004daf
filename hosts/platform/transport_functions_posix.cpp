#include <dlfcn.h>

#include "platform/transport_functions.h"

namespace quillon::host {

// The driver loads the transport as its dependency, so its exports are in the global scope.
void* transportFunction(const char* name) { return dlsym(RTLD_DEFAULT, name); }

}  // namespace quillon::host
