// libtalvex32.so over the SCSI generic driver: the transport's two entry points, around one
// session. The host names the device in TALVEX_DEVICE (/dev/sg3, or quillon:sg:/dev/sg3), and
// a trace file in TALVEX_TRACE.
#include <cstdint>

#include "core/transport_session.h"
#include "scsi_scanners.h"
#include "sg_port.h"

namespace {

quillon::transports::TransportSession& session() {
    static quillon::transports::linux_sg::SgPort port;
    static quillon::transports::TransportSession s(port);
    return s;
}

}  // namespace

extern "C" {

// Nothing unwinds into the driver: a failure inside (out of memory) is a transport failure.
__attribute__((stdcall)) std::uint32_t transportExecute(void* slot, void* dataIn, void* dataOut) try {
    return session().execute(slot, dataIn, dataOut);
} catch (...) {
    return quillon::transports::kResultTransportFailure;
}

__attribute__((stdcall)) std::uint32_t transportAttach(void* words) try {
    return session().attachFromEnvironment(words, quillon::os_scsi::kDeviceNamePrefix);
} catch (...) {
    return 1;
}

// For hosts, by name: the largest data phase the attached scanner takes (0 before an
// attach), so that they ask for no more lines per vScannerGetImage than fit.
__attribute__((stdcall)) std::uint32_t talvexMaxTransfer(void) { return session().maxTransfer(); }

}  // extern "C"
