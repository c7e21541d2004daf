// The scanner driver's public interface (scsiscan.h of the Windows DDK), which mingw-w64 does
// not ship: the control codes and the two structures the transport uses.
#pragma once

#include <windows.h>

namespace quillon::transports::windows_scsi {

inline constexpr DWORD kIoctlScsiScanCmd =
    CTL_CODE(FILE_DEVICE_SCANNER, 0x004, METHOD_OUT_DIRECT, FILE_ANY_ACCESS);
inline constexpr DWORD kIoctlScsiScanSetTimeout =
    CTL_CODE(FILE_DEVICE_SCANNER, 0x007, METHOD_BUFFERED, FILE_ANY_ACCESS);
inline constexpr DWORD kIoctlScsiScanGetInfo =
    CTL_CODE(FILE_DEVICE_SCANNER, 0x008, METHOD_OUT_DIRECT, FILE_ANY_ACCESS);
struct ScsiScanCmd {
    ULONG reserved1;
    ULONG size;
    ULONG srbFlags;
    UCHAR cdbLength;
    UCHAR senseLength;
    UCHAR reserved2;
    UCHAR reserved3;
    ULONG transferLength;
    UCHAR cdb[16];
    UCHAR* srbStatus;
    UCHAR* senseBuffer;
};
static_assert(sizeof(ScsiScanCmd) == 44, "SCSISCAN_CMD");
struct ScsiScanInfo {
    ULONG size;
    ULONG flags;
    UCHAR portNumber, pathId, targetId, lun;
    UCHAR adapterName[128];
    ULONG reserved;
};
inline constexpr ULONG kSrbFlagsDataIn = 0x40;
inline constexpr ULONG kSrbFlagsDataOut = 0x80;

}  // namespace quillon::transports::windows_scsi
