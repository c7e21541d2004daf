// A model of Windows' SCSI interfaces for the transport's TALVEX32.dll and the host's own
// listing, in the host's process: the import tables' CreateFileW, DeviceIoControl and
// CloseHandle of the transport and of the program are pointed here, and \\.\ScannerN (the
// scanner driver, IOCTL_SCSISCAN_CMD) or \\.\ScsiN: (pass-through) are the emulator's device
// model, on simulated time that the driver's waits share. Each SCSISCAN_CMD and
// SCSI_PASS_THROUGH_DIRECT is checked field by field; a wrong one aborts. Files that are no
// device reach the system.
//
//   SCSIMODEL_SETTINGS     the emulator's settings text
//   SCSIMODEL_SCANNERS     how many scanners the scanner driver shows (\\.\Scanner0 ...), 1 if
//                          unset; scanner N is target 4 + N on adapter 2, one device model
//                          behind them all
//   SCSIMODEL_MAX_BYTES    the adapter's MaximumTransferLength (256 KiB if unset); a command
//                          with more data aborts
//   SCSIMODEL_PASSTHROUGH  1: no scanner driver; the scanner is on adapter 2, target 4
//   SCSIMODEL_FAULTS       KIND@OPCODE#K[*COUNT] or KIND@open#K: timeout, noconnect, reset
//                          (SRB statuses), ioerror (ERROR_IO_DEVICE), gone (ERROR_DEVICE_NOT_CONNECTED;
//                          back at the next open), nosense, denied, shared (at open)
//   SCSIMODEL_LOG          a file that gets one line per command
#include <windows.h>
// ntddscsi.h needs windows.h before it.
#include <ntddscsi.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "clock_hook.h"
#include "document_loader.h"
#include "protocol/device.h"
#include "scanner_driver.h"
#include "settings.h"

void installBoundary();

namespace {

using namespace quillon::os_scsi;

// The adapter's largest transfer unless set: the driver's 128 KiB read blocks fit.
constexpr ULONG kMaxTransfer = 256 * 1024;

// The system's own functions, for every handle and file that is not the model's.
struct System {
    decltype(&CreateFileW) createFile = nullptr;
    decltype(&DeviceIoControl) deviceIoControl = nullptr;
    decltype(&CloseHandle) closeHandle = nullptr;
};
System real;

// What a handle of the model stands for: a scanner by number, or the adapter (-1).
struct OpenHandle {
    bool exclusive = false;
    int scanner = -1;
};

struct Fault {
    std::string kind, on;
    unsigned from = 1, count = 1;
};

// Handles the model hands out: distinct values no real handle has.
HANDLE fakeHandle(int n) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x7A000000u + n * 4u));
}

struct Model {
    talvex::Configuration configuration;
    std::shared_ptr<const talvex::Document> document;
    std::unique_ptr<talvex::Device> device;
    talvex::SimulatedClock clock{0};
    bool passThrough = false;
    int scanners = 1;
    ULONG maxTransfer = kMaxTransfer;
    bool open = false;
    std::string openName = "Scanner0";  // of the scanner opened last, for the log
    ULONG timeoutSeconds = 0;
    std::vector<Fault> faults;
    std::map<std::string, unsigned> arrivals;
    std::map<HANDLE, OpenHandle> handles;
    int nextHandle = 1;
    FILE* log = nullptr;
    void* driverAddress = nullptr;
};
Model model;

[[noreturn]] void violation(const char* what, unsigned value = 0) {
    std::fprintf(stderr, "scsi model: %s (%u)\n", what, value);
    std::fflush(stderr);
    std::abort();
}

const Fault* faultFor(const std::string& on) {
    const unsigned k = ++model.arrivals[on];
    for (const Fault& f : model.faults)
        if (f.on == on && k >= f.from && k < f.from + f.count) return &f;
    return nullptr;
}

void powerOn() {
    model.device = std::make_unique<talvex::Device>(model.configuration, model.clock, model.document);
}

HANDLE WINAPI modelCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                               DWORD disposition, DWORD flags, HANDLE templateFile) {
    std::wstring w(name);
    const std::string path(w.begin(), w.end());
    if (path.rfind("\\\\.\\", 0) != 0)
        return real.createFile(name, access, share, security, disposition, flags, templateFile);
    int number = -1;
    char end = 0;
    const bool scanner = !model.passThrough &&
                         std::sscanf(path.c_str(), "\\\\.\\Scanner%d%c", &number, &end) == 1 && number >= 0 &&
                         number < model.scanners;
    const bool adapter = path == "\\\\.\\Scsi2:";
    if (!scanner && !adapter) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const int which = scanner ? number : -1;
    if (disposition != OPEN_EXISTING) violation("disposition", disposition);
    // A query-only handle asks the adapter's capabilities, without rights.
    if (access == 0 && share == (FILE_SHARE_READ | FILE_SHARE_WRITE)) {
        const HANDLE h = fakeHandle(model.nextHandle++);
        model.handles[h] = {false, which};
        return h;
    }
    if (access != (GENERIC_READ | GENERIC_WRITE) || (adapter && !model.passThrough))
        violation("access", access);
    // Listing shares the device; opening it for the driver's commands must not.
    const bool exclusive = share == 0;
    if (!exclusive && model.open) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    if (exclusive) {
        if (const Fault* f = faultFor("open")) {
            SetLastError(f->kind == "denied" ? ERROR_ACCESS_DENIED : ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
        if (model.open) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
        model.open = true;
        if (scanner) model.openName = "Scanner" + std::to_string(number);
        if (!model.device) powerOn();  // back after it went
        talvex::front::bindDriverClock(&model.clock, model.driverAddress);
    }
    const HANDLE h = fakeHandle(model.nextHandle++);
    model.handles[h] = {exclusive, which};
    return h;
}

BOOL WINAPI modelCloseHandle(HANDLE h) {
    auto it = model.handles.find(h);
    if (it == model.handles.end()) return real.closeHandle(h);
    if (it->second.exclusive) model.open = false;
    model.handles.erase(it);
    return TRUE;
}

void logLine(const char* via, const UCHAR* cdb, unsigned direction, unsigned length, unsigned timeout,
             unsigned senseRoom, unsigned answer) {
    if (model.log == nullptr) return;
    std::fprintf(model.log, "%s op %02x dir %u len %u timeout %u sense %u -> %u\n", via, cdb[0], direction,
                 length, timeout, senseRoom, answer);
    std::fflush(model.log);
}

void checkCdb(const UCHAR* cdb, unsigned length) {
    const unsigned group = cdb[0] >> 5;
    if (length != (group == 0 ? 6u : group <= 2 ? 10u : 12u)) violation("CDB length for its opcode", length);
}

// Runs one command on the device: the result, the bytes moved in, the auto sense.
struct Done {
    std::uint32_t result;
    std::uint32_t moved;
    UCHAR sense[96];
    bool senseValid;
};
Done runOnDevice(const UCHAR* cdb, unsigned cdbLength, bool in, void* data, unsigned length, unsigned timeout,
                 const Fault* fault) {
    talvex::Exchange x;
    x.command = cdb;
    x.commandLength = cdbLength;
    x.timeoutSeconds = static_cast<std::uint16_t>(timeout);
    if (in) {
        x.dataIn = static_cast<std::uint8_t*>(data);
        x.inLength = length;
    } else if (length != 0) {
        x.dataOut = static_cast<const std::uint8_t*>(data);
        x.outLength = length;
    }
    Done d{model.device->execute(x), 0, {}, false};
    d.moved = in ? model.device->lastInBytes() : 0;
    if (d.result == talvex::kResultCheckCondition && (fault == nullptr || fault->kind != "nosense")) {
        // The port driver fetches the sense at once, which clears it in the device.
        std::uint8_t rs[6] = {0x03, 0, 0, 0, 96, 0};
        talvex::Exchange s;
        s.command = rs;
        s.commandLength = 6;
        s.dataIn = d.sense;
        s.inLength = sizeof d.sense;
        model.device->execute(s);
        d.senseValid = true;
    }
    return d;
}

BOOL scannerCommand(void* input, DWORD inputSize, void* output, DWORD outputSize, DWORD* returned) {
    if (input == nullptr || inputSize != sizeof(ScsiScanCmd)) violation("SCSISCAN_CMD size", inputSize);
    auto* cmd = static_cast<ScsiScanCmd*>(input);
    if (cmd->size != sizeof(ScsiScanCmd)) violation("SCSISCAN_CMD.Size", cmd->size);
    checkCdb(cmd->cdb, cmd->cdbLength);
    if (cmd->srbStatus == nullptr || cmd->senseBuffer == nullptr || cmd->senseLength < 18)
        violation("SRB status or sense buffer", cmd->senseLength);
    const bool in = cmd->srbFlags == kSrbFlagsDataIn, out = cmd->srbFlags == kSrbFlagsDataOut;
    if (!in && !out && cmd->srbFlags != 0) violation("SrbFlags", cmd->srbFlags);
    if (cmd->transferLength != outputSize || ((in || out) != (outputSize != 0)) ||
        (outputSize != 0 && output == nullptr))
        violation("transfer length against the buffer", outputSize);
    if (model.timeoutSeconds == 0) violation("no time limit set");
    if (outputSize > model.maxTransfer) violation("more data than the adapter takes", outputSize);
    char op[3];
    std::snprintf(op, sizeof op, "%02x", cmd->cdb[0]);
    const Fault* fault = faultFor(op);
    *returned = 0;
    UCHAR srb = 0x01;
    if (fault != nullptr && (fault->kind == "ioerror" || fault->kind == "gone")) {
        if (fault->kind == "gone") model.device.reset();
        logLine(model.openName.c_str(), cmd->cdb, cmd->srbFlags, outputSize, model.timeoutSeconds,
                cmd->senseLength, 0);
        SetLastError(fault->kind == "gone" ? ERROR_DEVICE_NOT_CONNECTED : ERROR_IO_DEVICE);
        return FALSE;
    }
    if (fault != nullptr && fault->kind != "nosense") {
        srb = fault->kind == "timeout" ? 0x09 : fault->kind == "noconnect" ? 0x0A : 0x0E;
    } else {
        const Done d =
            runOnDevice(cmd->cdb, cmd->cdbLength, in, output, outputSize, model.timeoutSeconds, fault);
        if (d.result == talvex::kResultGood) {
            *returned = d.moved;
            if (in && d.moved < outputSize) srb = 0x12;  // the port driver's underrun
        } else if (d.result == talvex::kResultBusy) {
            srb = 0x05;
        } else if (d.result == talvex::kResultCheckCondition) {
            srb = 0x04;
            if (d.senseValid) {
                srb |= 0x80;
                std::memcpy(cmd->senseBuffer, d.sense,
                            std::min<std::size_t>(cmd->senseLength, sizeof d.sense));
            }
        } else {
            srb = 0x0F;  // the device failed in the transport: a bus error
        }
    }
    *cmd->srbStatus = srb;
    logLine(model.openName.c_str(), cmd->cdb, cmd->srbFlags, outputSize, model.timeoutSeconds,
            cmd->senseLength, srb);
    if ((srb & 0x3F) == 0x01) return TRUE;
    SetLastError(ERROR_IO_DEVICE);
    return FALSE;
}

BOOL passThroughCommand(void* input, DWORD inputSize, void* output, DWORD outputSize, DWORD* returned) {
    if (input == nullptr || input != output || inputSize < sizeof(SCSI_PASS_THROUGH_DIRECT) ||
        outputSize != inputSize)
        violation("SCSI_PASS_THROUGH_DIRECT buffers", inputSize);
    auto* s = static_cast<SCSI_PASS_THROUGH_DIRECT*>(input);
    if (s->Length != sizeof(SCSI_PASS_THROUGH_DIRECT)) violation("Length", s->Length);
    if (s->PathId != 0 || s->TargetId != 4 || s->Lun != 0) violation("address", s->TargetId);
    checkCdb(s->Cdb, s->CdbLength);
    if (s->SenseInfoLength < 18 || s->SenseInfoOffset + s->SenseInfoLength > inputSize)
        violation("sense buffer", s->SenseInfoOffset);
    if (s->TimeOutValue == 0) violation("TimeOutValue 0");
    if (s->DataTransferLength > model.maxTransfer)
        violation("more data than the adapter takes", s->DataTransferLength);
    const bool in = s->DataIn == SCSI_IOCTL_DATA_IN;
    if (s->DataIn > SCSI_IOCTL_DATA_UNSPECIFIED ||
        (s->DataTransferLength != 0) != (s->DataIn != SCSI_IOCTL_DATA_UNSPECIFIED) ||
        (s->DataTransferLength != 0 && s->DataBuffer == nullptr))
        violation("direction against length", s->DataTransferLength);
    char op[3];
    std::snprintf(op, sizeof op, "%02x", s->Cdb[0]);
    const Fault* fault = faultFor(op);
    if (fault != nullptr && (fault->kind == "ioerror" || fault->kind == "gone")) {
        if (fault->kind == "gone") model.device.reset();
        SetLastError(fault->kind == "gone" ? ERROR_DEVICE_NOT_CONNECTED : ERROR_IO_DEVICE);
        return FALSE;
    }
    if (fault != nullptr && fault->kind != "nosense") {
        SetLastError(fault->kind == "timeout" ? ERROR_SEM_TIMEOUT : ERROR_IO_DEVICE);
        return FALSE;
    }
    const Done d =
        runOnDevice(s->Cdb, s->CdbLength, in, s->DataBuffer, s->DataTransferLength, s->TimeOutValue, fault);
    auto* base = static_cast<UCHAR*>(input);
    s->ScsiStatus = d.result == talvex::kResultGood ? 0x00 : d.result == talvex::kResultBusy ? 0x08 : 0x02;
    if (d.result == talvex::kResultTransportFailure) {
        SetLastError(ERROR_IO_DEVICE);
        return FALSE;
    }
    logLine("Scsi2", s->Cdb, s->DataIn, s->DataTransferLength, s->TimeOutValue, s->SenseInfoLength,
            s->ScsiStatus);
    s->DataTransferLength = in ? d.moved : d.result == talvex::kResultGood ? s->DataTransferLength : 0;
    if (s->ScsiStatus == 0x02) {
        const UCHAR length =
            d.senseValid ? static_cast<UCHAR>(std::min<unsigned>(8u + d.sense[7], s->SenseInfoLength)) : 0;
        std::memcpy(base + s->SenseInfoOffset, d.sense, length);
        s->SenseInfoLength = length;
    } else {
        s->SenseInfoLength = 0;
    }
    *returned = inputSize;
    return TRUE;
}

BOOL adapterInquiryData(void* output, DWORD outputSize, DWORD* returned) {
    auto* base = static_cast<UCHAR*>(output);
    const DWORD unitOffset = 16;
    const DWORD needed = unitOffset + offsetof(SCSI_INQUIRY_DATA, InquiryData) + 36;
    if (outputSize < needed) violation("inquiry data buffer", outputSize);
    std::memset(base, 0, needed);
    auto* info = reinterpret_cast<SCSI_ADAPTER_BUS_INFO*>(base);
    info->NumberOfBuses = 1;
    info->BusData[0].NumberOfLogicalUnits = 1;
    info->BusData[0].InquiryDataOffset = unitOffset;
    auto* unit = reinterpret_cast<SCSI_INQUIRY_DATA*>(base + unitOffset);
    unit->TargetId = 4;
    unit->InquiryDataLength = 36;
    const UCHAR cdb[6] = {0x12, 0, 0, 0, 36, 0};
    runOnDevice(cdb, 6, true, unit->InquiryData, 36, 10, nullptr);
    *returned = needed;
    return TRUE;
}

BOOL WINAPI modelDeviceIoControl(HANDLE h, DWORD code, LPVOID input, DWORD inputSize, LPVOID output,
                                 DWORD outputSize, LPDWORD returned, LPOVERLAPPED overlapped) {
    auto it = model.handles.find(h);
    if (it == model.handles.end())
        return real.deviceIoControl(h, code, input, inputSize, output, outputSize, returned, overlapped);
    if (overlapped != nullptr || returned == nullptr) violation("overlapped or no byte count");
    if (!model.device) {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return FALSE;
    }
    switch (code) {
        case kIoctlScsiScanSetTimeout:
            if (inputSize != sizeof(ULONG) || *static_cast<ULONG*>(input) == 0) violation("SET_TIMEOUT");
            if (outputSize >= sizeof(ULONG)) *static_cast<ULONG*>(output) = model.timeoutSeconds;
            model.timeoutSeconds = *static_cast<ULONG*>(input);
            *returned = sizeof(ULONG);
            return TRUE;
        case kIoctlScsiScanGetInfo: {
            auto* info = static_cast<ScsiScanInfo*>(output);
            if (outputSize < sizeof *info) violation("GET_INFO size", outputSize);
            std::memset(info, 0, sizeof *info);
            info->size = sizeof *info;
            info->portNumber = 2;
            info->targetId = static_cast<UCHAR>(4 + std::max(it->second.scanner, 0));
            *returned = sizeof *info;
            return TRUE;
        }
        case kIoctlScsiScanCmd:
            if (model.passThrough) break;
            return scannerCommand(input, inputSize, output, outputSize, returned);
        case IOCTL_SCSI_GET_CAPABILITIES: {
            auto* capabilities = static_cast<IO_SCSI_CAPABILITIES*>(output);
            if (outputSize < sizeof *capabilities) violation("GET_CAPABILITIES size", outputSize);
            std::memset(capabilities, 0, sizeof *capabilities);
            capabilities->Length = sizeof *capabilities;
            capabilities->MaximumTransferLength = model.maxTransfer;
            *returned = sizeof *capabilities;
            return TRUE;
        }
        case IOCTL_SCSI_GET_INQUIRY_DATA:
            if (!model.passThrough) break;
            return adapterInquiryData(output, outputSize, returned);
        case IOCTL_SCSI_PASS_THROUGH_DIRECT:
            if (!model.passThrough) break;
            if (!it->second.exclusive) violation("pass-through on a shared adapter handle");
            return passThroughCommand(input, inputSize, output, outputSize, returned);
        default:
            break;
    }
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
}

// The transport's import slots pointed at the model, with what they held. Plain data: it
// outlives every static destructor.
struct PatchedSlot {
    ULONG_PTR* slot;
    ULONG_PTR original;
};
PatchedSlot patchedSlots[6];
unsigned patchedCount = 0;

void writeSlot(ULONG_PTR* slot, ULONG_PTR value) {
    DWORD old = 0;
    VirtualProtect(slot, sizeof(ULONG_PTR), PAGE_READWRITE, &old);
    *slot = value;
    VirtualProtect(slot, sizeof(ULONG_PTR), old, &old);
}

// The import slots of KERNEL32's functions in `module`, by name; `all`: each must be there.
void patchImports(HMODULE module, const std::map<std::string, ULONG_PTR>& replacements, bool all) {
    const unsigned before = patchedCount;
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name != 0;
         ++d) {
        if (_stricmp(reinterpret_cast<const char*>(base + d->Name), "KERNEL32.dll") != 0) continue;
        auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        for (; slot->u1.Function != 0; ++slot, ++names) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            auto r = replacements.find(reinterpret_cast<const char*>(byName->Name));
            if (r == replacements.end() || patchedCount == std::size(patchedSlots)) continue;
            auto* address = reinterpret_cast<ULONG_PTR*>(&slot->u1.Function);
            patchedSlots[patchedCount++] = {address, *address};
            writeSlot(address, r->second);
        }
    }
    if (all && patchedCount - before != replacements.size()) violation("imports patched", patchedCount);
}

// At exit, before the model's destructor: the transport's own statics go at its unload,
// after the host's, and its port closes the scanner then. That call must reach the system,
// not a model already destroyed.
void restoreImports() {
    for (unsigned i = 0; i < patchedCount; ++i) writeSlot(patchedSlots[i].slot, patchedSlots[i].original);
    patchedCount = 0;
}

void* systemFunction(HMODULE module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(module, name));
}

}  // namespace

void installBoundary() {
    talvex::Settings settings;
    std::string error;
    const char* text = std::getenv("SCSIMODEL_SETTINGS");
    if (!settings.apply(text != nullptr ? text : "", error)) violation(error.c_str());
    model.configuration = settings.resolve();
    model.configuration.time = talvex::TimeMode::simulated;
    model.document = talvex::loadDocument(model.configuration, error);
    if (!model.document) violation(error.c_str());
    powerOn();
    if (const char* scanners = std::getenv("SCSIMODEL_SCANNERS")) model.scanners = std::atoi(scanners);
    if (const char* bytes = std::getenv("SCSIMODEL_MAX_BYTES"))
        model.maxTransfer = std::strtoul(bytes, nullptr, 10);
    const char* passThrough = std::getenv("SCSIMODEL_PASSTHROUGH");
    model.passThrough = passThrough != nullptr && std::strcmp(passThrough, "1") == 0;
    if (const char* log = std::getenv("SCSIMODEL_LOG")) model.log = std::fopen(log, "a");
    const char* faults = std::getenv("SCSIMODEL_FAULTS");
    const std::string list = faults != nullptr ? faults : "";
    for (std::size_t at = 0; at < list.size();) {
        std::size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        Fault f;
        char kind[32] = {}, on[16] = {};
        if (std::sscanf(list.substr(at, end - at).c_str(), "%31[a-z]@%15[0-9a-fopen]#%u*%u", kind, on,
                        &f.from, &f.count) < 3)
            violation("SCSIMODEL_FAULTS");
        f.kind = kind;
        f.on = on;
        model.faults.push_back(f);
        at = end + 1;
    }
    HMODULE driver = GetModuleHandleW(L"QUILLON32.dll");
    model.driverAddress = reinterpret_cast<void*>(GetProcAddress(driver, "vInitializeScanner"));
    HMODULE kernel = GetModuleHandleW(L"KERNEL32.dll");
    real.createFile = reinterpret_cast<decltype(&CreateFileW)>(systemFunction(kernel, "CreateFileW"));
    real.deviceIoControl =
        reinterpret_cast<decltype(&DeviceIoControl)>(systemFunction(kernel, "DeviceIoControl"));
    real.closeHandle = reinterpret_cast<decltype(&CloseHandle)>(systemFunction(kernel, "CloseHandle"));
    const std::map<std::string, ULONG_PTR> replacements = {
        {"CreateFileW", reinterpret_cast<ULONG_PTR>(&modelCreateFileW)},
        {"DeviceIoControl", reinterpret_cast<ULONG_PTR>(&modelDeviceIoControl)},
        {"CloseHandle", reinterpret_cast<ULONG_PTR>(&modelCloseHandle)}};
    patchImports(GetModuleHandleW(L"TALVEX32.dll"), replacements, true);
    // The program's own: a host lists the scanners and asks the adapter's limit itself.
    patchImports(GetModuleHandleW(nullptr), replacements, false);
    std::atexit(restoreImports);
}

#if defined(SCSIMODEL_AT_START)
// For a program that does not call installBoundary itself (quillon-scan): before its main,
// once the loader has brought in the driver and the transport. After `model` in this file, so
// that it is made first.
namespace {
const bool installedAtStart = (installBoundary(), true);
}  // namespace
#endif
