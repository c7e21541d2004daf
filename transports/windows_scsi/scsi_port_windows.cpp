/*
 * Sends SCSI commands by one of two Windows routes and reports both in the same Outcome form. open
 * picks the route from the device name and keeps it in passThrough_, along with the handle and the
 * bus address, and execute follows that choice until the next open. The scanner driver's route
 * answers with an SRB status, which fromSrbStatus translates; pass-through answers with the SCSI
 * status itself. A call that fails without either goes through fromSystemError.
 */
#include "scsi_port_windows.h"

#include <ntddscsi.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "scanner_driver.h"

namespace quillon::transports::windows_scsi {

using namespace os_scsi;

namespace {

// SRB statuses (srb.h).
constexpr UCHAR kSrbError = 0x04, kSrbBusy = 0x05, kSrbInvalidPath = 0x07, kSrbNoDevice = 0x08,
                kSrbTimeout = 0x09, kSrbSelectionTimeout = 0x0A, kSrbCommandTimeout = 0x0B,
                kSrbBusReset = 0x0E, kSrbNoHba = 0x11, kSrbDataOverrun = 0x12;
// A flag on top of the status code: the sense buffer was filled.
constexpr UCHAR kSrbAutosenseValid = 0x80;

// An invalid handle counts as lost too, since no later command on it can succeed.
bool isLost(DWORD error) {
    return error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_DEV_NOT_EXIST ||
           error == ERROR_DEVICE_REMOVED || error == ERROR_FILE_NOT_FOUND || error == ERROR_INVALID_HANDLE;
}

// Takes the error as an argument because FormatMessage can itself change the thread's last error.
// The system's text ends in a full stop and a line break, which are cut: error 5 reads
// "CreateFile: Access is denied (5)" on an English system. If there is no text, the word "error"
// stands in.
std::string systemError(const char* call, DWORD error) {
    char text[256] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                   0, text, sizeof text, nullptr);
    std::string message(text, n);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return std::string(call) + ": " + (message.empty() ? "error" : message) + " (" + std::to_string(error) +
           ")";
}

// Exclusive: no sharing, so no other program's commands come between ours.
HANDLE openExclusive(const std::string& path) {
    return CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

}  // namespace

bool WindowsScsiPort::open(const std::string& path, std::string& reason) {
    close();
    std::string adapter;
    unsigned address[4] = {};
    // For a pass-through name the handle is opened on the adapter, and the device's address
    // travels in each command instead.
    passThrough_ = passThroughName(path, adapter, address);
    handle_ = openExclusive(passThrough_ ? adapter : path);
    if (handle_ == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION)
            reason = "the scanner is in use by another program";
        else if (error == ERROR_ACCESS_DENIED && passThrough_)
            reason =
                "SCSI pass-through needs administrator rights (run as administrator, or let Windows' "
                "scanner driver take the scanner; docs/hardware.md)";
        else if (error == ERROR_ACCESS_DENIED)
            reason = "access denied (docs/hardware.md)";
        else
            reason = systemError("CreateFile", error);
        // Building the reason may have changed the last error, so CreateFile's is put back for the
        // caller.
        SetLastError(error);
        return false;
    }
    // For \\.\Scsi1:0:4:0 these are path 0, target 4 and LUN 0.
    pathId_ = static_cast<UCHAR>(address[1]);
    targetId_ = static_cast<UCHAR>(address[2]);
    lun_ = static_cast<UCHAR>(address[3]);
    // The time limit belongs to the handle, so a new handle has to forget the old one's; 0 makes
    // the first command with a nonzero limit set it.
    timeoutSeconds_ = 0;
    maxTransfer_ = adapterMaxTransfer(path);
    return true;
}

// Resetting the handle lets open and the destructor call this again without closing twice.
void WindowsScsiPort::close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

Outcome WindowsScsiPort::execute(const Request& request) {
    return passThrough_ ? executePassThrough(request) : executeScannerDriver(request);
}

namespace {

// Turns an SRB status into the Outcome a SCSI status would give where one fits: an SRB error
// becomes a check condition, and SRB busy becomes the busy status.
Outcome fromSrbStatus(const Request& request, UCHAR srb, const UCHAR* sense, std::uint32_t senseRoom,
                      std::uint32_t moved) {
    Outcome o;
    o.reachedDevice = true;
    // The top two bits are flags, so 0x84 is error 0x04 with valid sense.
    switch (srb & 0x3F) {
        case kSrbSuccess:
            if (request.direction == Direction::fromDevice && moved < request.length)
                o.residual = request.length - moved;
            break;
        case kSrbError:
            o.status = kStatusCheckCondition;
            if ((srb & kSrbAutosenseValid) != 0) {
                // Byte 7 of fixed-format sense counts the bytes after the first eight: 10 there
                // means 18 in all. The count comes from the device, so it is capped by both
                // buffers.
                o.senseLength = std::min<std::uint32_t>({senseRoom, 8u + sense[7], sizeof o.sense});
                std::memcpy(o.sense, sense, o.senseLength);
            }
            break;
        case kSrbBusy:
            o.status = kStatusBusy;
            break;
        case kSrbDataOverrun:  // an underrun is reported the same way
            o.residual = request.length > moved ? request.length - moved : request.length;
            // A short write is told by the residual alone; a short read also gets the message.
            if (request.direction == Direction::fromDevice)
                o.failure = std::to_string(std::min(moved, request.length)) + " of " +
                            std::to_string(request.length) + " bytes came";
            break;
        case kSrbNoDevice:
        case kSrbInvalidPath:
        case kSrbNoHba:
            o.deviceLost = true;
            o.failure =
                "the adapter no longer has the device (SRB status " + std::to_string(srb & 0x3F) + ")";
            break;
        // The remaining codes are bus or adapter trouble: 0x0E gives "adapter: reset (SRB status
        // 14)".
        default: {
            const UCHAR s = srb & 0x3F;
            o.adapterError = true;
            o.failure = std::string("adapter: ") +
                        (s == kSrbTimeout || s == kSrbCommandTimeout ? "time-out"
                         : s == kSrbSelectionTimeout                 ? "no connect"
                         : s == kSrbBusReset                         ? "reset"
                                                                     : "error") +
                        " (SRB status " + std::to_string(s) + ")";
        }
    }
    return o;
}

// For calls that failed without an SRB status. A semaphore time-out is how Windows reports a
// request that ran out of time, so it is classed like an SRB time-out and not as a call that never
// got through.
Outcome fromSystemError(const char* call, DWORD error) {
    Outcome o;
    o.deviceLost = isLost(error);
    if (error == ERROR_SEM_TIMEOUT) {
        o.reachedDevice = true;
        o.adapterError = true;
        o.failure = "adapter: time-out (" + systemError(call, error) + ")";
        return o;
    }
    o.failure = systemError(call, error);
    return o;
}

}  // namespace

// Limits are rounded up to whole seconds, so 1500 ms becomes 2 s and 1 ms does not become 0.
Outcome WindowsScsiPort::executeScannerDriver(const Request& request) {
    // The scanner driver keeps one time limit for the handle; set it when the slot's differs.
    const ULONG seconds = (request.timeoutMs + 999) / 1000;
    // The new limit is remembered only if the driver took it, so a failed attempt is repeated with
    // the next command.
    if (seconds != timeoutSeconds_ && setScannerDriverTimeout(handle_, seconds)) timeoutSeconds_ = seconds;
    UCHAR sense[32] = {};
    ScannerDriverCommand command;
    command.cdb = request.command;
    command.cdbLength = request.commandLength;
    command.srbFlags = request.direction == Direction::fromDevice ? kSrbFlagsDataIn
                       : request.direction == Direction::toDevice ? kSrbFlagsDataOut
                                                                  : 0;
    command.data = request.data;
    command.length = request.length;
    command.sense = sense;
    command.senseLength = sizeof sense;
    UCHAR srb = 0;
    DWORD moved = 0;
    const BOOL ok = runScannerDriverCommand(handle_, command, srb, moved);
    // Read at once, before another system call can replace it.
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    // A failed call with an SRB status says what the bus did; without one the call itself failed.
    if (ok && srb == 0) srb = kSrbSuccess;
    // Zero is left here only when the call failed and no SRB status was set.
    if (srb != 0) return fromSrbStatus(request, srb, sense, sizeof sense, moved);
    return fromSystemError("DeviceIoControl", error);
}

Outcome WindowsScsiPort::executePassThrough(const Request& request) {
    // The sense buffer lies in the same block as the request because the driver finds it by its
    // offset from the start of the structure.
    struct {
        SCSI_PASS_THROUGH_DIRECT sptd;
        ULONG align;
        UCHAR sense[32];
    } s{};
    // The length of the request structure alone, without the sense buffer behind it.
    s.sptd.Length = sizeof s.sptd;
    s.sptd.PathId = pathId_;
    s.sptd.TargetId = targetId_;
    s.sptd.Lun = lun_;
    s.sptd.CdbLength = request.commandLength;
    s.sptd.SenseInfoLength = sizeof s.sense;
    s.sptd.DataIn = request.direction == Direction::fromDevice ? SCSI_IOCTL_DATA_IN
                    : request.direction == Direction::toDevice ? SCSI_IOCTL_DATA_OUT
                                                               : SCSI_IOCTL_DATA_UNSPECIFIED;
    s.sptd.DataTransferLength = request.length;
    s.sptd.TimeOutValue = (request.timeoutMs + 999) / 1000;
    s.sptd.DataBuffer = request.data;
    s.sptd.SenseInfoOffset = offsetof(decltype(s), sense);
    std::memcpy(s.sptd.Cdb, request.command, request.commandLength);
    DWORD returned = 0;
    // The block is both input and output, so the status, the byte count and the sense come back in
    // s. A check condition is not a failed call; it arrives in ScsiStatus.
    if (!DeviceIoControl(handle_, IOCTL_SCSI_PASS_THROUGH_DIRECT, &s, sizeof s, &s, sizeof s, &returned,
                         nullptr))
        return fromSystemError("DeviceIoControl", GetLastError());
    Outcome o;
    o.reachedDevice = true;
    o.status = s.sptd.ScsiStatus;
    // The driver has replaced the requested length with the bytes moved: 65536 asked and 65024
    // moved leaves a residual of 512. The min keeps that subtraction from wrapping.
    const std::uint32_t moved = std::min<std::uint32_t>(s.sptd.DataTransferLength, request.length);
    if (request.direction == Direction::fromDevice) o.residual = request.length - moved;
    if (o.status == kStatusCheckCondition) {
        o.senseLength = std::min<std::uint32_t>(s.sptd.SenseInfoLength, sizeof o.sense);
        std::memcpy(o.sense, s.sense, o.senseLength);
    }
    // With a check condition the sense data explains the short transfer, so the message is kept
    // for a good status.
    if (o.residual != 0 && o.status == kStatusGood)
        o.failure = std::to_string(moved) + " of " + std::to_string(request.length) + " bytes came";
    return o;
}

}  // namespace quillon::transports::windows_scsi
