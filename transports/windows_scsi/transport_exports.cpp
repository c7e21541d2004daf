// TALVEX32.dll over Windows' SCSI interfaces: the transport's two entry points, around one
// session. The host names the device in TALVEX_DEVICE (\\.\Scanner0, \\.\Scsi1:0:4:0, or
// either after quillon:scsi:).
#include <cstdint>

#include "core/transport_session.h"
#include "scsi_port_windows.h"
#include "scsi_scanners.h"

namespace {

quillon::transports::TransportSession& session() {
    static quillon::transports::windows_scsi::WindowsScsiPort port;
    static quillon::transports::TransportSession s(port);
    return s;
}

}  // namespace

extern "C" {

// Nothing unwinds into the driver: a failure inside (out of memory) is a transport failure.
std::uint32_t __stdcall transportExecute(void* slot, void* dataIn, void* dataOut) try {
    return session().execute(slot, dataIn, dataOut);
} catch (...) {
    return quillon::transports::kResultTransportFailure;
}

std::uint32_t __stdcall transportAttach(void* words) try {
    return session().attachFromEnvironment(words, quillon::os_scsi::kDeviceNamePrefix);
} catch (...) {
    return 1;
}

}  // extern "C"
