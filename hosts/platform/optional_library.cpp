/*
 * Opens a shared library at the first load and looks its functions up by name, giving the reason
 * for a failure as text; until a load succeeds, address finds nothing.
 */
#include "platform/optional_library.h"

#include <dlfcn.h>

namespace quillon::host {

bool OptionalLibrary::load(std::string& error) {
    if (handle_ != nullptr) return true;
    // RTLD_NOW makes an unresolved function fail here, not at its first call.
    handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        error = std::string("cannot load ") + soname_ + (why != nullptr ? std::string(": ") + why : "");
    }
    return handle_ != nullptr;
}

void* OptionalLibrary::address(const char* name, std::string& error) {
    if (handle_ == nullptr) {
        error = std::string(soname_) + " is not loaded";
        return nullptr;
    }
    void* symbol = dlsym(handle_, name);
    if (symbol == nullptr) error = std::string(soname_) + " has no " + name;
    return symbol;
}

}  // namespace quillon::host
