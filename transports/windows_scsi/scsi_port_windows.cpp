#include "scsi_port_windows.h"

#include <ntddscsi.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "scsiscan_interface.h"

namespace quillon::transports::windows_scsi {

namespace {

// SRB statuses (srb.h).
constexpr UCHAR kSrbSuccess = 0x01, kSrbError = 0x04, kSrbBusy = 0x05, kSrbInvalidPath = 0x07,
                kSrbNoDevice = 0x08, kSrbTimeout = 0x09, kSrbSelectionTimeout = 0x0A,
                kSrbCommandTimeout = 0x0B, kSrbBusReset = 0x0E, kSrbNoHba = 0x11, kSrbDataOverrun = 0x12;
constexpr UCHAR kSrbAutosenseValid = 0x80;

// The largest transfer when the adapter does not say: what every SCSI adapter takes.
constexpr std::uint32_t kDefaultMaxTransfer = 64 * 1024;

constexpr int kMaxScanners = 32;
constexpr int kMaxAdapters = 16;

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

bool isLost(DWORD error) {
    return error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_DEV_NOT_EXIST ||
           error == ERROR_DEVICE_REMOVED || error == ERROR_FILE_NOT_FOUND || error == ERROR_INVALID_HANDLE;
}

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

std::string trimmed(const UCHAR* bytes, std::size_t n) {
    std::string s(reinterpret_cast<const char*>(bytes), n);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

void describe(ScannerEntry& entry, const UCHAR* inquiry, std::size_t length) {
    if (length < 36) return;
    entry.vendor = trimmed(inquiry + 8, 8);
    entry.model = trimmed(inquiry + 16, 16);
    entry.revision = trimmed(inquiry + 32, 4);
}

// \\.\ScsiN:P:T:L -> the adapter's own name and the address.
bool passThroughName(const std::string& path, std::string& adapter, unsigned (&address)[4]) {
    char end = 0;
    if (std::sscanf(path.c_str(), "\\\\.\\Scsi%u:%u:%u:%u%c", &address[0], &address[1], &address[2],
                    &address[3], &end) != 4)
        return false;
    adapter = "\\\\.\\Scsi" + std::to_string(address[0]) + ":";
    return true;
}

}  // namespace

std::vector<ScannerEntry> WindowsScsiPort::listScanners() {
    std::vector<ScannerEntry> scanners;
    for (int n = 0; n < kMaxScanners; ++n) {
        ScannerEntry entry;
        entry.path = "\\\\.\\Scanner" + std::to_string(n);
        // Looked at through a shared handle; the attach opens the chosen one for itself.
        HANDLE h = CreateFileW(wide(entry.path).c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            // One that is there but cannot be looked at: the attach says why.
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) scanners.push_back(entry);
            continue;
        }
        ScsiScanInfo info{};
        info.size = sizeof info;
        DWORD returned = 0;
        if (DeviceIoControl(h, kIoctlScsiScanGetInfo, nullptr, 0, &info, sizeof info, &returned, nullptr)) {
            entry.adapter = info.portNumber;
            entry.target = info.targetId;
        }
        UCHAR command[6];
        UCHAR inquiry[36] = {};
        const Request r = inquiryRequest(command, inquiry, sizeof inquiry);
        handle_ = h;
        passThrough_ = false;
        timeoutSeconds_ = 0;
        const Outcome o = executeScannerDriver(r);
        handle_ = INVALID_HANDLE_VALUE;
        CloseHandle(h);
        if (transportResult(r, o) == kResultGood) describe(entry, inquiry, sizeof inquiry);
        scanners.push_back(entry);
    }
    if (!scanners.empty()) return scanners;

    // No scanner driver: what the adapters list with device type 6.
    for (int a = 0; a < kMaxAdapters; ++a) {
        const std::string adapter = "\\\\.\\Scsi" + std::to_string(a) + ":";
        HANDLE h = CreateFileW(wide(adapter).c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        alignas(8) UCHAR buffer[16384] = {};
        DWORD returned = 0;
        const BOOL ok = DeviceIoControl(h, IOCTL_SCSI_GET_INQUIRY_DATA, nullptr, 0, buffer, sizeof buffer,
                                        &returned, nullptr);
        CloseHandle(h);
        if (!ok || returned < sizeof(SCSI_ADAPTER_BUS_INFO)) continue;
        const auto* info = reinterpret_cast<const SCSI_ADAPTER_BUS_INFO*>(buffer);
        for (UCHAR bus = 0; bus < info->NumberOfBuses; ++bus) {
            ULONG offset = info->BusData[bus].InquiryDataOffset;
            while (offset != 0 && offset + sizeof(SCSI_INQUIRY_DATA) <= returned) {
                const auto* unit = reinterpret_cast<const SCSI_INQUIRY_DATA*>(buffer + offset);
                const std::size_t length = std::min<std::size_t>(
                    unit->InquiryDataLength, returned - offset - offsetof(SCSI_INQUIRY_DATA, InquiryData));
                if (length > 0 && (unit->InquiryData[0] & 0x1F) == 6) {
                    ScannerEntry entry;
                    entry.path = adapter + std::to_string(unit->PathId) + ":" +
                                 std::to_string(unit->TargetId) + ":" + std::to_string(unit->Lun);
                    entry.adapter = static_cast<std::uint16_t>(a);
                    entry.target = unit->TargetId;
                    describe(entry, unit->InquiryData, length);
                    scanners.push_back(entry);
                }
                offset = unit->NextInquiryDataOffset;
            }
        }
    }
    return scanners;
}

bool WindowsScsiPort::open(const std::string& path, std::string& reason) {
    close();
    std::string adapter;
    unsigned address[4] = {};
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
        SetLastError(error);
        return false;
    }
    pathId_ = static_cast<UCHAR>(address[1]);
    targetId_ = static_cast<UCHAR>(address[2]);
    lun_ = static_cast<UCHAR>(address[3]);
    timeoutSeconds_ = 0;
    maxTransfer_ = adapterMaxTransfer(passThrough_ ? handle_ : INVALID_HANDLE_VALUE);
    return true;
}

// The adapter's largest transfer; for the scanner driver's device, of the adapter it sits on,
// asked through a query-only handle (no rights needed).
std::uint32_t WindowsScsiPort::adapterMaxTransfer(HANDLE adapter) {
    HANDLE query = INVALID_HANDLE_VALUE;
    if (adapter == INVALID_HANDLE_VALUE) {
        ScsiScanInfo info{};
        info.size = sizeof info;
        DWORD returned = 0;
        if (DeviceIoControl(handle_, kIoctlScsiScanGetInfo, nullptr, 0, &info, sizeof info, &returned,
                            nullptr))
            query = CreateFileW(wide("\\\\.\\Scsi" + std::to_string(info.portNumber) + ":").c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        adapter = query;
    }
    std::uint32_t limit = kDefaultMaxTransfer;
    IO_SCSI_CAPABILITIES capabilities{};
    DWORD returned = 0;
    if (adapter != INVALID_HANDLE_VALUE &&
        DeviceIoControl(adapter, IOCTL_SCSI_GET_CAPABILITIES, nullptr, 0, &capabilities, sizeof capabilities,
                        &returned, nullptr) &&
        capabilities.MaximumTransferLength != 0)
        limit = capabilities.MaximumTransferLength;
    if (query != INVALID_HANDLE_VALUE) CloseHandle(query);
    return limit;
}

void WindowsScsiPort::close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

Outcome WindowsScsiPort::execute(const Request& request) {
    return passThrough_ ? executePassThrough(request) : executeScannerDriver(request);
}

namespace {

Outcome fromSrbStatus(const Request& request, UCHAR srb, const UCHAR* sense, std::uint32_t senseRoom,
                      std::uint32_t moved) {
    Outcome o;
    o.reachedDevice = true;
    switch (srb & 0x3F) {
        case kSrbSuccess:
            if (request.direction == Direction::fromDevice && moved < request.length)
                o.residual = request.length - moved;
            break;
        case kSrbError:
            o.status = kStatusCheckCondition;
            if ((srb & kSrbAutosenseValid) != 0) {
                o.senseLength = std::min<std::uint32_t>({senseRoom, 8u + sense[7], sizeof o.sense});
                std::memcpy(o.sense, sense, o.senseLength);
            }
            break;
        case kSrbBusy:
            o.status = kStatusBusy;
            break;
        case kSrbDataOverrun:  // an underrun is reported the same way
            o.residual = request.length > moved ? request.length - moved : request.length;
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

Outcome WindowsScsiPort::executeScannerDriver(const Request& request) {
    // The scanner driver keeps one time limit for the handle; set it when the slot's differs.
    const ULONG seconds = (request.timeoutMs + 999) / 1000;
    if (seconds != timeoutSeconds_) {
        ULONG previous = 0;
        DWORD returned = 0;
        ULONG wanted = seconds;
        if (DeviceIoControl(handle_, kIoctlScsiScanSetTimeout, &wanted, sizeof wanted, &previous,
                            sizeof previous, &returned, nullptr))
            timeoutSeconds_ = seconds;
    }
    UCHAR srb = 0;
    UCHAR sense[32] = {};
    ScsiScanCmd cmd{};
    cmd.size = sizeof cmd;
    cmd.srbFlags = request.direction == Direction::fromDevice ? kSrbFlagsDataIn
                   : request.direction == Direction::toDevice ? kSrbFlagsDataOut
                                                              : 0;
    cmd.cdbLength = request.commandLength;
    cmd.senseLength = sizeof sense;
    cmd.transferLength = request.length;
    std::memcpy(cmd.cdb, request.command, request.commandLength);
    cmd.srbStatus = &srb;
    cmd.senseBuffer = sense;
    DWORD moved = 0;
    const BOOL ok = DeviceIoControl(handle_, kIoctlScsiScanCmd, &cmd, sizeof cmd, request.data,
                                    request.length, &moved, nullptr);
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    // A failed call with an SRB status says what the bus did; without one the call itself failed.
    if (ok && srb == 0) srb = kSrbSuccess;
    if (srb != 0) return fromSrbStatus(request, srb, sense, sizeof sense, moved);
    return fromSystemError("DeviceIoControl", error);
}

Outcome WindowsScsiPort::executePassThrough(const Request& request) {
    struct {
        SCSI_PASS_THROUGH_DIRECT sptd;
        ULONG align;
        UCHAR sense[32];
    } s{};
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
    if (!DeviceIoControl(handle_, IOCTL_SCSI_PASS_THROUGH_DIRECT, &s, sizeof s, &s, sizeof s, &returned,
                         nullptr))
        return fromSystemError("DeviceIoControl", GetLastError());
    Outcome o;
    o.reachedDevice = true;
    o.status = s.sptd.ScsiStatus;
    const std::uint32_t moved = std::min<std::uint32_t>(s.sptd.DataTransferLength, request.length);
    if (request.direction == Direction::fromDevice) o.residual = request.length - moved;
    if (o.status == kStatusCheckCondition) {
        o.senseLength = std::min<std::uint32_t>(s.sptd.SenseInfoLength, sizeof o.sense);
        std::memcpy(o.sense, s.sense, o.senseLength);
    }
    if (o.residual != 0 && o.status == kStatusGood)
        o.failure = std::to_string(moved) + " of " + std::to_string(request.length) + " bytes came";
    return o;
}

}  // namespace quillon::transports::windows_scsi
