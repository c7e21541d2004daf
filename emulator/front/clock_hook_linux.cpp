// On Linux the driver exports a hook for its tick source; it is found by name.
#include <dlfcn.h>

#include <cstdint>

#include "clock_hook.h"

namespace talvex::front {

namespace {

// The driver's tick source, laid out as the driver declares it.
struct DriverTickSource {
    std::uint32_t (*now)(void* context);
    void (*advance)(void* context, std::uint32_t ms);
    void* context;
};
using SetTickSource = void (*)(const DriverTickSource*);

std::uint32_t tickNow(void* context) {
    return static_cast<std::uint32_t>(static_cast<SimulatedClock*>(context)->nowUs() / 1000);
}
void tickAdvance(void* context, std::uint32_t ms) {
    static_cast<SimulatedClock*>(context)->advanceUs(static_cast<std::uint64_t>(ms) * 1000);
}

SetTickSource findSetter(void* caller) {
    constexpr const char* kName = "quillonPlatformSetTickSource";
    if (void* global = dlsym(RTLD_DEFAULT, kName)) return reinterpret_cast<SetTickSource>(global);
    // A driver loaded with RTLD_LOCAL: look in the module the call came from.
    Dl_info info{};
    if (caller == nullptr || dladdr(caller, &info) == 0 || info.dli_fname == nullptr) return nullptr;
    void* module = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (module == nullptr) return nullptr;
    void* local = dlsym(module, kName);
    dlclose(module);
    return reinterpret_cast<SetTickSource>(local);
}

}  // namespace

void bindDriverClock(SimulatedClock* clock, void* caller) {
    static DriverTickSource source{};
    SetTickSource setter = findSetter(caller);
    if (setter == nullptr) return;
    if (clock == nullptr) {
        setter(nullptr);
        return;
    }
    source = {tickNow, tickAdvance, clock};
    setter(&source);
}

}  // namespace talvex::front
