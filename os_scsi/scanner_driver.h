// Windows' SCSI interfaces as the transport and the hosts both use them: the scanner driver's
// public interface (scsiscan.h of the Windows DDK, which mingw-w64 does not ship: the control
// codes and the two structures), one command through it, pass-through names, and the
// adapter's largest transfer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace quillon::os_scsi {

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
inline constexpr UCHAR kSrbSuccess = 0x01;

inline std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// One command through the scanner driver's IOCTL_SCSISCAN_CMD, the data buffer as the output
// buffer. False when the call failed (GetLastError says why); `srb` is the SRB status the
// driver wrote (0 when it wrote none), `moved` the bytes that came in.
struct ScannerDriverCommand {
    const UCHAR* cdb = nullptr;
    UCHAR cdbLength = 0;
    ULONG srbFlags = 0;  // kSrbFlagsDataIn, kSrbFlagsDataOut or 0
    void* data = nullptr;
    ULONG length = 0;
    UCHAR* sense = nullptr;
    UCHAR senseLength = 0;
};
BOOL runScannerDriverCommand(HANDLE device, const ScannerDriverCommand& command, UCHAR& srb, DWORD& moved);

// The scanner driver keeps one time limit per device; false when it was not set.
bool setScannerDriverTimeout(HANDLE device, ULONG seconds);

// \\.\ScsiN:P:T:L -> the adapter's own name (\\.\ScsiN:) and the address N, P, T, L.
bool passThroughName(const std::string& path, std::string& adapter, unsigned (&address)[4]);

// The largest transfer when the adapter does not say: what every SCSI adapter takes.
inline constexpr std::uint32_t kDefaultMaxTransfer = 64 * 1024;

// The largest data phase of the adapter the scanner `path` sits on (\\.\ScannerN or a
// pass-through name): its MaximumTransferLength through IOCTL_SCSI_GET_CAPABILITIES, asked
// through query-only handles, which need no rights and do not clash with the transport's
// exclusive one. kDefaultMaxTransfer when the adapter cannot be asked.
std::uint32_t adapterMaxTransfer(const std::string& path);

}  // namespace quillon::os_scsi
