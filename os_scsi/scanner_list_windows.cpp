/*
 * Lists scanners on Windows and carries out the scanner driver calls. Listing first probes the
 * driver's numbered devices, sending an INQUIRY to those that open, and turns to the inquiry data
 * held by the adapters only when that finds nothing. Both ways take the names from INQUIRY bytes
 * with the same parser. The transfer limit query reduces either kind of path to an adapter name
 * and asks that adapter, falling back to a fixed default on failure.
 */
#include <windows.h>
// ntddscsi.h needs windows.h before it.
#include <ntddscsi.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "scanner_driver.h"
#include "scsi_scanners.h"

namespace quillon::os_scsi {

namespace {

constexpr int kMaxScanners = 32;
constexpr int kMaxAdapters = 16;

// Sharing read and write lets this handle coexist with others that share too. An access of 0 gives
// a handle that can only query.
HANDLE openShared(const std::string& path, DWORD access) {
    return CreateFileW(wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

std::string trimmed(const UCHAR* bytes, std::size_t n) {
    std::string s(reinterpret_cast<const char*>(bytes), n);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

void describe(ScannerEntry& entry, const UCHAR* inquiry, std::size_t length) {
    // Vendor, model and revision fill bytes 8 to 35, so an answer shorter than 36 bytes leaves all
    // three empty rather than partly filled.
    if (length < 36) return;
    entry.vendor = trimmed(inquiry + 8, 8);
    entry.model = trimmed(inquiry + 16, 16);
    entry.revision = trimmed(inquiry + 32, 4);
}

bool scannerInfo(HANDLE device, ScsiScanInfo& info) {
    info = ScsiScanInfo{};
    info.size = sizeof info;
    DWORD returned = 0;
    return DeviceIoControl(device, kIoctlScsiScanGetInfo, nullptr, 0, &info, sizeof info, &returned,
                           nullptr) != FALSE;
}

// The scanner driver's devices, each looked at through a shared handle (the attach opens the
// chosen one for itself): adapter and target, and a standard INQUIRY for the names.
std::vector<ScannerEntry> scannerDriverDevices() {
    std::vector<ScannerEntry> scanners;
    for (int n = 0; n < kMaxScanners; ++n) {
        ScannerEntry entry;
        entry.path = "\\\\.\\Scanner" + std::to_string(n);
        HANDLE h = openShared(entry.path, GENERIC_READ | GENERIC_WRITE);
        if (h == INVALID_HANDLE_VALUE) {
            // Only the two not-found errors mean that the number is unused. A gap does not end the
            // loop, so Scanner1 is found even when Scanner0 is gone.
            const DWORD error = GetLastError();
            // One that is there but cannot be looked at (in use): the attach says why.
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) scanners.push_back(entry);
            continue;
        }
        ScsiScanInfo info;
        // When this query fails the entry keeps adapter and target 0 and is still listed.
        if (scannerInfo(h, info)) {
            entry.adapter = info.portNumber;
            entry.target = info.targetId;
        }
        // INQUIRY (0x12) with an allocation length of 36, just enough to reach the end of the
        // revision.
        const UCHAR cdb[6] = {0x12, 0, 0, 0, 36, 0};
        UCHAR inquiry[36] = {};
        UCHAR sense[32] = {};
        ScannerDriverCommand command;
        command.cdb = cdb;
        command.cdbLength = sizeof cdb;
        command.srbFlags = kSrbFlagsDataIn;
        command.data = inquiry;
        command.length = sizeof inquiry;
        command.sense = sense;
        command.senseLength = sizeof sense;
        UCHAR srb = 0;
        DWORD moved = 0;
        // The time limit belongs to the device, not to the command, so it is set before the
        // command runs. A status of 0 means the driver wrote none; the mask drops the two top
        // bits, so 0x81 counts as success like 0x01. The parser gets the bytes moved, not the
        // buffer size, so a short answer yields no names.
        if (setScannerDriverTimeout(h, 10) && runScannerDriverCommand(h, command, srb, moved) &&
            (srb == 0 || (srb & 0x3F) == kSrbSuccess))
            describe(entry, inquiry, moved);
        CloseHandle(h);
        scanners.push_back(entry);
    }
    return scanners;
}

// What the adapters list with device type 6, named \\.\ScsiN:P:T:L.
std::vector<ScannerEntry> passThroughDevices() {
    std::vector<ScannerEntry> scanners;
    for (int a = 0; a < kMaxAdapters; ++a) {
        const std::string adapter = "\\\\.\\Scsi" + std::to_string(a) + ":";
        HANDLE h = openShared(adapter, GENERIC_READ | GENERIC_WRITE);
        if (h == INVALID_HANDLE_VALUE) continue;
        // Structures are read in place from these bytes, hence the alignment.
        alignas(8) UCHAR buffer[16384] = {};
        DWORD returned = 0;
        const BOOL ok = DeviceIoControl(h, IOCTL_SCSI_GET_INQUIRY_DATA, nullptr, 0, buffer, sizeof buffer,
                                        &returned, nullptr);
        CloseHandle(h);
        if (!ok || returned < sizeof(SCSI_ADAPTER_BUS_INFO)) continue;
        const auto* info = reinterpret_cast<const SCSI_ADAPTER_BUS_INFO*>(buffer);
        for (UCHAR bus = 0; bus < info->NumberOfBuses; ++bus) {
            ULONG offset = info->BusData[bus].InquiryDataOffset;
            // The units of a bus are chained by offsets from the start of the buffer. An offset of
            // 0 ends the chain, and so does a record that would run past the returned bytes.
            while (offset != 0 && offset + sizeof(SCSI_INQUIRY_DATA) <= returned) {
                const auto* unit = reinterpret_cast<const SCSI_INQUIRY_DATA*>(buffer + offset);
                // The length the unit reports is capped at what came back from its InquiryData
                // onwards, so the parser stays within the answer.
                const std::size_t length = std::min<std::size_t>(
                    unit->InquiryDataLength, returned - offset - offsetof(SCSI_INQUIRY_DATA, InquiryData));
                // The low five bits of byte 0 are the device type and the rest a qualifier, so
                // 0x26 matches as well as 0x06.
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

}  // namespace

std::vector<ScannerEntry> listScanners() {
    std::vector<ScannerEntry> scanners = scannerDriverDevices();
    // Pass-through only where the scanner driver shows none: it would list the same scanners.
    return scanners.empty() ? passThroughDevices() : scanners;
}

BOOL runScannerDriverCommand(HANDLE device, const ScannerDriverCommand& command, UCHAR& srb, DWORD& moved) {
    // Cleared first, so a failed call does not leave an earlier command's status or count with the
    // caller.
    srb = 0;
    moved = 0;
    ScsiScanCmd cmd{};
    cmd.size = sizeof cmd;
    cmd.srbFlags = command.srbFlags;
    cmd.cdbLength = command.cdbLength;
    cmd.senseLength = command.senseLength;
    cmd.transferLength = command.length;
    std::memcpy(cmd.cdb, command.cdb, std::min<std::size_t>(command.cdbLength, sizeof cmd.cdb));
    cmd.srbStatus = &srb;
    cmd.senseBuffer = command.sense;
    return DeviceIoControl(device, kIoctlScsiScanCmd, &cmd, sizeof cmd, command.data, command.length, &moved,
                           nullptr);
}

bool setScannerDriverTimeout(HANDLE device, ULONG seconds) {
    ULONG previous = 0;
    DWORD returned = 0;
    return DeviceIoControl(device, kIoctlScsiScanSetTimeout, &seconds, sizeof seconds, &previous,
                           sizeof previous, &returned, nullptr) != FALSE;
}

bool passThroughName(const std::string& path, std::string& adapter, unsigned (&address)[4]) {
    char end = 0;
    // The %c makes the match exact: \\.\Scsi2:0:4:0 converts four items, while any character after
    // the LUN makes five and is refused. On a refusal `address` may already be partly written, but
    // `adapter` is untouched.
    if (std::sscanf(path.c_str(), "\\\\.\\Scsi%u:%u:%u:%u%c", &address[0], &address[1], &address[2],
                    &address[3], &end) != 4)
        return false;
    adapter = "\\\\.\\Scsi" + std::to_string(address[0]) + ":";
    return true;
}

std::uint32_t adapterMaxTransfer(const std::string& path) {
    std::string adapter;
    unsigned address[4] = {};
    if (!passThroughName(path, adapter, address)) {
        // A scanner driver path holds no adapter number, so the driver is asked for its port: port
        // 2 gives \\.\Scsi2:.
        HANDLE scanner = openShared(path, 0);
        if (scanner == INVALID_HANDLE_VALUE) return kDefaultMaxTransfer;
        ScsiScanInfo info;
        const bool known = scannerInfo(scanner, info);
        CloseHandle(scanner);
        if (!known) return kDefaultMaxTransfer;
        adapter = "\\\\.\\Scsi" + std::to_string(info.portNumber) + ":";
    }
    HANDLE query = openShared(adapter, 0);
    if (query == INVALID_HANDLE_VALUE) return kDefaultMaxTransfer;
    IO_SCSI_CAPABILITIES capabilities{};
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(query, IOCTL_SCSI_GET_CAPABILITIES, nullptr, 0, &capabilities,
                                    sizeof capabilities, &returned, nullptr);
    CloseHandle(query);
    // A reported limit of 0 counts as no answer and gives the default.
    return ok && capabilities.MaximumTransferLength != 0 ? capabilities.MaximumTransferLength
                                                         : kDefaultMaxTransfer;
}

}  // namespace quillon::os_scsi
