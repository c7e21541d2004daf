/*
 * Holds one global backend pointer and forwards the driver's two C entry points to it, turning
 * their untyped pointers back into the command structures.
 */
#include "transport_backend.h"

#include "platform/transport.h"

namespace quillon::test {

namespace {
TransportBackend* current = nullptr;
}

void setTransportBackend(TransportBackend* backend) { current = backend; }
TransportBackend* transportBackend() { return current; }

}  // namespace quillon::test

extern "C" std::uint32_t QUILLON_STDCALL transportExecute(void* slot, void* dataIn, void* dataOut) {
    auto* backend = quillon::test::transportBackend();
    // A nonzero result, so a command sent without a backend fails.
    if (backend == nullptr) return 2;
    return backend->execute(*static_cast<quillon::CommandSlot*>(slot),
                            *static_cast<quillon::DataPhase*>(dataIn),
                            *static_cast<quillon::DataPhase*>(dataOut));
}

extern "C" std::uint32_t QUILLON_STDCALL transportAttach(void* words) {
    auto* backend = quillon::test::transportBackend();
    // Attaching, unlike executing, succeeds with no backend registered.
    if (backend == nullptr) return 0;
    return backend->attach(static_cast<const std::uint16_t*>(words));
}
