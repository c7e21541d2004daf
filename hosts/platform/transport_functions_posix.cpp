#include <dlfcn.h>

#include "platform/transport_functions.h"
#include "quillon.h"

namespace quillon::host {

// The driver loads the transport as its dependency, so its exports are in the global scope.
void* transportFunction(const char* name) { return dlsym(RTLD_DEFAULT, name); }

std::uint32_t transportMaxTransfer() {
    using MaxTransfer = std::uint32_t(QUILLON_CALL*)();
    auto limit = reinterpret_cast<MaxTransfer>(transportFunction("talvexMaxTransfer"));
    return limit != nullptr ? limit() : 0;
}

}  // namespace quillon::host
