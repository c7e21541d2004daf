// A model of the SCSI generic driver with scanners behind it, put in front of the C library
// (LD_PRELOAD): open, ioctl, close and the sysfs reads see /dev/sgN devices that are the
// emulator's device model, byte for byte the device the emulator transport talks to. Every
// sg_io_hdr is checked field by field; a header the kernel would take differently aborts.
//
//   SGMODEL_DEVICES   N:TYPE@H:C:T:L,...   (default 3:6@2:0:4:0); type 6 devices are scanners
//   SGMODEL_SETTINGS  the emulator's settings text for each scanner (time is always simulated)
//   SGMODEL_FAULTS    KIND@OPCODE#K[*COUNT] or KIND@open#K, comma-separated: the K-th arrival
//                     (COUNT of them from there) of that opcode, or the K-th open, gets the
//                     OS's answer KIND: eio, enodev (the device goes, and is back at the next
//                     open), timeout, noconnect, reset, drivererror, taskfull, nosense (a check
//                     condition without auto sense), eacces, ebusy
//   SGMODEL_MAX_BYTES the queue's largest transfer (default 262144)
//   SGMODEL_LOG       a file that gets one line per SG_IO
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <scsi/sg.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "clock_hook.h"
#include "document_loader.h"
#include "protocol/device.h"
#include "settings.h"

namespace {

namespace fs = std::filesystem;

// One SGMODEL_FAULTS item. It applies while the arrival count of `on` lies in the window that
// starts at `from` and is `count` long.
struct Fault {
    std::string kind;
    std::string on;  // "open" or the opcode in two hex digits
    // Both default to 1. The parser leaves `count` alone when an item has no *COUNT part, so such
    // a fault hits exactly one arrival.
    unsigned from = 1, count = 1;
};

// One entry of SGMODEL_DEVICES. `device` is the emulated scanner; it is null for a type other than
// 6 at start-up, and after an enodev fault until the next open builds a new one.
struct ModelDevice {
    unsigned number = 0, type = 0;
    std::string hctl;
    std::unique_ptr<talvex::Device> device;
    // Set by openDevice and cleared by close or an enodev fault. While it is set, another open is
    // answered with EBUSY, as O_EXCL demands.
    bool open = false;
};

// The state of the whole process, shared by the interposed calls. The devices are filled in once
// while the model is built; the vector must not grow afterwards, because `handles` keeps pointers
// into it.
struct Model {
    std::vector<ModelDevice> devices;
    std::vector<Fault> faults;
    // Counts start at 1 with the first arrival and are not reset. They belong to the model, not to
    // a device, so two scanners receiving the same opcode advance the same counter.
    std::map<std::string, unsigned> arrivals;  // per opcode, and "open"
    // Descriptors handed out by openDevice. ioctl and close use this map to tell a model device
    // from a descriptor that belongs to the C library.
    std::map<int, ModelDevice*> handles;
    talvex::Configuration configuration;
    std::shared_ptr<const talvex::Document> document;
    std::shared_ptr<talvex::TraceSink> trace;
    talvex::SimulatedClock clock{0};
    std::string sysfs;
    unsigned maxBytes = 262144;
    int reserved = SG_DEF_RESERVED_SIZE;
    FILE* log = nullptr;
};

// Aborts instead of returning an error, so that a wrong header or open flag cannot pass for a
// device failure which the caller might handle and carry on from.
[[noreturn]] void violation(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::fprintf(stderr, "sg model: ");
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, "\n");
    va_end(args);
    std::abort();
}

// Finds the next definition of `name` after this library in the search order. Calling open or
// close by name from here would enter the interposed version again.
template <typename F>
F real(const char* name) {
    // dlsym returns an object pointer. The bytes are copied into the function pointer rather than
    // cast, which needs both to have the same size.
    static_assert(sizeof(F) == sizeof(void*));
    void* f = dlsym(RTLD_NEXT, name);
    if (f == nullptr) violation("no %s in the C library", name);
    F typed;
    std::memcpy(&typed, &f, sizeof f);
    return typed;
}

// Builds a new emulated device and replaces the one that was there, so a scanner that returns
// after enodev does not carry on with the old object.
void powerOn(Model& m, ModelDevice& d) {
    d.device = std::make_unique<talvex::Device>(m.configuration, m.clock, m.document, m.trace);
}

// Stays null until the devices are complete. close and ioctl test it instead of calling model(),
// so they neither build a model for a process that uses none nor enter the static initializer
// again while it is running.
Model* instance = nullptr;

// Built by the first call that names a model device or a sysfs path of the class. The object is
// never deleted, so the exit handler and a late close can still use it.
Model& model() {
    static Model* m = [] {
        auto* m = new Model;
        const char* settings = std::getenv("SGMODEL_SETTINGS");
        talvex::Settings s;
        std::string error;
        if (!s.apply(settings != nullptr ? settings : "", error))
            violation("SGMODEL_SETTINGS: %s", error.c_str());
        m->configuration = s.resolve();
        // Set after the settings are resolved, so it overrides whatever time mode the text asked
        // for, and before any device is built from the configuration.
        m->configuration.time = talvex::TimeMode::simulated;
        m->document = talvex::loadDocument(m->configuration, error);
        if (!m->document) violation("SGMODEL_SETTINGS: %s", error.c_str());
        if (!m->configuration.trace.empty()) m->trace = talvex::openTraceFile(m->configuration.trace, error);
        if (const char* max = std::getenv("SGMODEL_MAX_BYTES"))
            m->maxBytes = static_cast<unsigned>(std::atoi(max));
        if (const char* log = std::getenv("SGMODEL_LOG")) m->log = std::fopen(log, "a");

        const char* list = std::getenv("SGMODEL_DEVICES");
        std::string devices = list != nullptr ? list : "3:6@2:0:4:0";
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char dir[] = "/tmp/sgmodel-XXXXXX";
        if (mkdtemp(dir) == nullptr) violation("mkdtemp failed");
        m->sysfs = dir;
        // The tree goes with the process.
        std::atexit([] {
            // The overload with an error code reports a failed removal there instead of throwing,
            // since an exception leaving an exit handler would end the process through
            // std::terminate.
            std::error_code ignored;
            if (instance != nullptr) fs::remove_all(instance->sysfs, ignored);
        });
        // Splits at commas; `end + 1` steps over the comma, and after the last item it lies beyond
        // the size, which ends the loop.
        for (std::size_t at = 0; at < devices.size();) {
            std::size_t end = devices.find(',', at);
            if (end == std::string::npos) end = devices.size();
            ModelDevice d;
            char hctl[64] = {};
            // "3:6@2:0:4:0" yields number 3, type 6 and the address "2:0:4:0". The width of 63
            // leaves room for the terminator in `hctl`, and fewer than three conversions means a
            // malformed item.
            if (std::sscanf(devices.substr(at, end - at).c_str(), "%u:%u@%63s", &d.number, &d.type, hctl) !=
                3)
                violation("SGMODEL_DEVICES: '%s'", devices.c_str());
            d.hctl = hctl;
            const fs::path real = fs::path(dir) / "devices" / d.hctl;
            fs::create_directories(real);
            auto write = [&](const char* name, const std::string& text) {
                FILE* f = std::fopen((real / name).c_str(), "w");
                std::fprintf(f, "%s\n", text.c_str());
                std::fclose(f);
            };
            const talvex::Identity& id = m->configuration.identity;
            write("type", std::to_string(d.type));
            write("vendor", d.type == 6 ? id.vendor : "ATA");
            write("model", d.type == 6 ? id.product : "DISK");
            write("rev", d.type == 6 ? id.revision : "1.0");
            const fs::path sg = fs::path(dir) / ("sg" + std::to_string(d.number));
            fs::create_directories(sg);
            // The target is relative to the directory holding the link: from sg3,
            // "../devices/2:0:4:0" leads to the attribute files. The last component of the link
            // text is the address, so reading the link is enough to learn it.
            fs::create_directory_symlink("../devices/" + d.hctl, sg / "device");
            m->devices.push_back(std::move(d));
            at = end + 1;
        }
        for (ModelDevice& d : m->devices)
            if (d.type == 6) powerOn(*m, d);
        instance = m;

        const char* faults = std::getenv("SGMODEL_FAULTS");
        std::string text = faults != nullptr ? faults : "";
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find(',', at);
            if (end == std::string::npos) end = text.size();
            const std::string item = text.substr(at, end - at);
            Fault f;
            char kind[32] = {}, on[16] = {};
            // "timeout@28#2*3" gives kind "timeout", opcode "28", from 2 and count 3, with n = 4;
            // without "*3" n is 3, which is still accepted. The second set holds the hex digits
            // plus the letters of "open". Only lower case matches, as sgIo prints its opcodes.
            const int n =
                std::sscanf(item.c_str(), "%31[a-z]@%15[0-9a-fopen]#%u*%u", kind, on, &f.from, &f.count);
            if (n < 3) violation("SGMODEL_FAULTS: '%s'", item.c_str());
            f.kind = kind;
            f.on = on;
            m->faults.push_back(f);
            at = end + 1;
        }
        return m;
    }();
    return *m;
}

// The fault for this arrival of `on`, if one was asked for.
const Fault* faultFor(Model& m, const std::string& on) {
    // Counts each call, whether or not a fault matches, so it must be called exactly once per
    // arrival.
    const unsigned k = ++m.arrivals[on];
    // With from 2 and count 3, arrivals 2, 3 and 4 match and the fifth does not. Where windows
    // overlap, the fault listed first wins.
    for (const Fault& f : m.faults)
        if (f.on == on && k >= f.from && k < f.from + f.count) return &f;
    return nullptr;
}

bool startsWith(const char* path, const char* prefix) {
    return path != nullptr && std::strncmp(path, prefix, std::strlen(prefix)) == 0;
}

// sysfsPath swaps this prefix for the temporary directory: "/sys/class/scsi_generic/sg3/device"
// becomes "sg3/device" below the model's own root.
constexpr const char* kSysfsClass = "/sys/class/scsi_generic";

// A sysfs path of the class, in the model's own tree.
std::string sysfsPath(const char* path) { return model().sysfs + (path + std::strlen(kSysfsClass)); }

ModelDevice* deviceAt(const char* path) {
    if (!startsWith(path, "/dev/sg")) return nullptr;
    unsigned number = 0;
    char end = 0;
    // The trailing %c catches leftovers: "/dev/sg3" converts one item and is accepted, "/dev/sg3x"
    // converts two and "/dev/sg" none, and both are refused.
    if (std::sscanf(path, "/dev/sg%u%c", &number, &end) != 1) return nullptr;
    for (ModelDevice& d : model().devices)
        if (d.number == number) return &d;
    return nullptr;
}

// An unknown device is refused before the flags are checked or the open is counted. A configured
// fault is answered ahead of the check for a device in use, so an open that would have met EBUSY
// still uses up an arrival.
int openDevice(const char* path, int flags) {
    Model& m = model();
    ModelDevice* d = deviceAt(path);
    if (d == nullptr) {
        errno = ENOENT;
        return -1;
    }
    // The access mode is a field of its own within the flags, not a set of independent bits, hence
    // the mask and the comparison.
    if ((flags & O_ACCMODE) != O_RDWR) violation("%s opened without O_RDWR", path);
    if ((flags & O_EXCL) == 0) violation("%s opened without O_EXCL", path);
    if ((flags & O_NONBLOCK) == 0)
        violation("%s opened without O_NONBLOCK: a device in use would block", path);
    if (const Fault* f = faultFor(m, "open")) {
        errno = f->kind == "eacces" ? EACCES : f->kind == "ebusy" ? EBUSY : EIO;
        return -1;
    }
    if (d->open) {
        errno = EBUSY;
        return -1;
    }
    // Opening /dev/null yields a genuine descriptor, so its number cannot collide with another
    // open file and the real close can release it.
    const int fd = real<int (*)(const char*, int, ...)>("open")("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0) return fd;
    if (!d->device) powerOn(m, *d);  // back after it went
    d->open = true;
    m.handles[fd] = d;
    // The driver waits on the device's simulated time.
    talvex::front::bindDriverClock(&m.clock, nullptr);
    return fd;
}

// Called once the result fields are filled in. The flush after each line keeps the log complete if
// a later violation aborts the process.
void logHeader(Model& m, const ModelDevice& d, const sg_io_hdr_t& io) {
    if (m.log == nullptr) return;
    std::fprintf(
        m.log,
        "sg%u op %02x dir %d len %u timeout %u mx_sb_len %u -> status %u host %u driver %u resid %d sb %u\n",
        d.number, io.cmdp[0], io.dxfer_direction, io.dxfer_len, io.timeout, io.mx_sb_len, io.status,
        io.host_status, io.driver_status, io.resid, io.sb_len_wr);
    std::fflush(m.log);
}

// The fields the transport sets, as the kernel reads them.
void checkHeader(const sg_io_hdr_t& io) {
    if (io.interface_id != 'S') violation("interface_id %d", io.interface_id);
    if (io.cmdp == nullptr) violation("no cmdp");
    // The top three bits of the opcode give the command's length: 0x12 is group 0 with 6 bytes,
    // 0x28 is group 1 with 10, and 0xA8 is group 5 with 12.
    const unsigned group = io.cmdp[0] >> 5;
    const unsigned expected = group == 0 ? 6 : group <= 2 ? 10 : 12;
    if (io.cmd_len != expected) violation("cmd_len %u for opcode 0x%02x", io.cmd_len, io.cmdp[0]);
    if (io.iovec_count != 0) violation("iovec_count %u", io.iovec_count);
    if (io.flags != 0) violation("flags 0x%x", io.flags);
    if (io.dxfer_direction == SG_DXFER_NONE) {
        if (io.dxfer_len != 0) violation("SG_DXFER_NONE with dxfer_len %u", io.dxfer_len);
    } else if (io.dxfer_direction == SG_DXFER_FROM_DEV || io.dxfer_direction == SG_DXFER_TO_DEV) {
        if (io.dxfer_len == 0 || io.dxferp == nullptr)
            violation("a transfer of %u bytes at %p", io.dxfer_len, io.dxferp);
    } else {
        violation("dxfer_direction %d", io.dxfer_direction);
    }
    if (io.mx_sb_len < 18 || io.sbp == nullptr)
        violation("sense buffer of %u bytes at %p", io.mx_sb_len, io.sbp);
    if (io.timeout == 0) violation("timeout 0 (the kernel's own default)");
}

// For faults below the SCSI level: the SCSI status stays 0 as sgIo cleared it, only the host or
// driver status tells of the failure, and the residual is the full length because nothing moved.
void setHostError(sg_io_hdr_t& io, const std::string& kind) {
    if (kind == "timeout") io.host_status = 0x03;        // DID_TIME_OUT
    if (kind == "noconnect") io.host_status = 0x01;      // DID_NO_CONNECT
    if (kind == "reset") io.host_status = 0x08;          // DID_RESET
    if (kind == "drivererror") io.driver_status = 0x04;  // DRIVER_ERROR
    io.info = SG_INFO_CHECK;
    io.resid = static_cast<int>(io.dxfer_len);
}

// A failure of the ioctl itself returns -1 with errno set. Anything the command met on its way
// returns 0 and is reported in the header, so a caller has to look at both.
int sgIo(Model& m, ModelDevice& d, sg_io_hdr_t& io) {
    checkHeader(io);
    char op[3];
    std::snprintf(op, sizeof op, "%02x", io.cmdp[0]);
    const Fault* fault = faultFor(m, op);
    // Output fields are cleared first because a caller may reuse its header; the branches below
    // then set only what differs from success.
    io.status = io.masked_status = io.host_status = io.driver_status = 0;
    io.sb_len_wr = 0;
    io.resid = 0;
    io.info = SG_INFO_OK;
    if (fault != nullptr && (fault->kind == "eio" || fault->kind == "enodev")) {
        if (fault->kind == "enodev") {
            // Dropping the device makes further ioctls on this descriptor fail with ENODEV, while
            // clearing `open` lets the next open through to build a new one.
            d.device.reset();
            d.open = false;
        }
        errno = fault->kind == "eio" ? EIO : ENODEV;
        return -1;
    }
    // These faults are answered without running the command, so the emulated scanner's state does
    // not change.
    if (fault != nullptr && fault->kind != "taskfull" && fault->kind != "nosense") {
        setHostError(io, fault->kind);
        logHeader(m, d, io);
        return 0;
    }
    talvex::Exchange x;
    x.command = io.cmdp;
    x.commandLength = io.cmd_len;
    // Milliseconds are rounded up to whole seconds: 1500 becomes 2, and 1 becomes 1 rather than 0.
    x.timeoutSeconds = static_cast<std::uint16_t>((io.timeout + 999) / 1000);
    if (io.dxfer_direction == SG_DXFER_FROM_DEV) {
        x.dataIn = static_cast<std::uint8_t*>(io.dxferp);
        x.inLength = io.dxfer_len;
    } else if (io.dxfer_direction == SG_DXFER_TO_DEV) {
        x.dataOut = static_cast<const std::uint8_t*>(io.dxferp);
        x.outLength = io.dxfer_len;
    }
    // A taskfull fault keeps the command from the device. A nosense fault lets it run and matters
    // only if the command ends in a check condition.
    const std::uint32_t result =
        fault != nullptr && fault->kind == "taskfull" ? talvex::kResultBusy : d.device->execute(x);
    const std::uint32_t moved = io.dxfer_direction == SG_DXFER_FROM_DEV ? d.device->lastInBytes() : 0;
    if (result == talvex::kResultGood) {
        // A read of 96 bytes for which the device supplied 36 leaves a residual of 60. Writes
        // report 0.
        io.resid = static_cast<int>(io.dxfer_direction == SG_DXFER_FROM_DEV ? io.dxfer_len - moved : 0);
    } else if (result == talvex::kResultBusy) {
        io.status = fault != nullptr ? 0x28 : 0x08;
        io.resid = static_cast<int>(io.dxfer_len);
    } else if (result == talvex::kResultCheckCondition) {
        io.status = 0x02;
        // masked_status is the status byte shifted right by one bit, so 0x02 gives 0x01.
        io.masked_status = 0x01;
        io.info = SG_INFO_CHECK;
        io.resid = static_cast<int>(io.dxfer_len);
        // Under a nosense fault this is skipped: sb_len_wr stays 0 and the sense remains in the
        // device for the caller's own REQUEST SENSE.
        if (fault == nullptr) {
            // Auto sense, as the mid-layer fetches it: REQUEST SENSE of its own, which clears
            // the sense in the device; the kernel hands over 8 + byte 7 of what came.
            std::uint8_t command[6] = {0x03, 0, 0, 0, 96, 0};
            std::uint8_t sense[96] = {};
            talvex::Exchange rs;
            rs.command = command;
            rs.commandLength = 6;
            rs.dataIn = sense;
            rs.inLength = sizeof sense;
            d.device->execute(rs);
            // Byte 7 counts the bytes after the first eight, so a value of 10 gives 18. The
            // caller's buffer size caps the result.
            const unsigned length = std::min<unsigned>(8u + sense[7], io.mx_sb_len);
            std::memcpy(io.sbp, sense, length);
            io.sb_len_wr = static_cast<unsigned char>(length);
            io.driver_status = 0x08;  // DRIVER_SENSE
        }
    } else {
        io.host_status = 0x07;  // DID_ERROR
        io.info = SG_INFO_CHECK;
        io.resid = static_cast<int>(io.dxfer_len);
    }
    logHeader(m, d, io);
    return 0;
}

// open and open64 alike: a device of the model, a sysfs file of its tree, or the real file.
int openFile(const char* which, const char* path, int flags, mode_t mode) {
    // Paths with this prefix are not passed on to the system, so a number missing from
    // SGMODEL_DEVICES gives ENOENT even if the machine has such a device.
    if (startsWith(path, "/dev/sg")) return openDevice(path, flags);
    const std::string file = startsWith(path, kSysfsClass) ? sysfsPath(path) : path;
    return real<int (*)(const char*, int, ...)>(which)(file.c_str(), flags, mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    // The mode argument exists only when the caller creates a file; reading it otherwise would be
    // undefined.
    const mode_t mode = (flags & O_CREAT) != 0 ? va_arg(args, mode_t) : 0;
    va_end(args);
    return openFile("open", path, flags, mode);
}

// Programs built for large files may bind to this symbol instead of open, so both have to be
// interposed.
int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & O_CREAT) != 0 ? va_arg(args, mode_t) : 0;
    va_end(args);
    return openFile("open64", path, flags, mode);
}

// Listing the class directory shows the tree's root, which holds the "devices" directory next to
// the sgN entries; a reader must pick entries by name.
DIR* opendir(const char* path) {
    if (startsWith(path, kSysfsClass)) return real<DIR* (*)(const char*)>("opendir")(sysfsPath(path).c_str());
    return real<DIR* (*)(const char*)>("opendir")(path);
}

ssize_t readlink(const char* path, char* buffer, size_t size) {
    if (startsWith(path, kSysfsClass))
        return real<ssize_t (*)(const char*, char*, size_t)>("readlink")(sysfsPath(path).c_str(), buffer,
                                                                         size);
    return real<ssize_t (*)(const char*, char*, size_t)>("readlink")(path, buffer, size);
}

int close(int fd) {
    static auto realClose = real<int (*)(int)>("close");
    // The handle is forgotten before the descriptor is really closed, because the system may give
    // the same number to another open straight afterwards.
    if (Model* m = instance) {
        auto it = m->handles.find(fd);
        if (it != m->handles.end()) {
            it->second->open = false;
            m->handles.erase(it);
        }
    }
    return realClose(fd);
}

int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    static auto realIoctl = real<int (*)(int, unsigned long, void*)>("ioctl");
    // Descriptors that openDevice did not hand out go to the C library untouched.
    if (instance == nullptr || instance->handles.count(fd) == 0) return realIoctl(fd, request, argument);
    Model& m = *instance;
    auto it = m.handles.find(fd);
    ModelDevice& d = *it->second;
    if (!d.device) {  // gone since this handle was opened
        errno = ENODEV;
        return -1;
    }
    switch (request) {
        case SG_GET_VERSION_NUM:
            *static_cast<int*>(argument) = 30536;
            return 0;
        // The limit is given in bytes, straight from SGMODEL_MAX_BYTES.
        case BLKSECTGET:
            *static_cast<int*>(argument) = static_cast<int>(m.maxBytes);
            return 0;
        case SG_SET_RESERVED_SIZE: {
            const int asked = *static_cast<int*>(argument);
            if (asked < 0) {
                errno = EINVAL;
                return -1;
            }
            // Asking for more than the queue takes succeeds with a smaller size: a request for
            // 1048576 is cut to 262144 by default. The caller learns the granted size only from
            // SG_GET_RESERVED_SIZE.
            m.reserved = std::min(asked, static_cast<int>(m.maxBytes));
            return 0;
        }
        case SG_GET_RESERVED_SIZE:
            *static_cast<int*>(argument) = m.reserved;
            return 0;
        case SG_IO:
            return sgIo(m, d, *static_cast<sg_io_hdr_t*>(argument));
        default:
            errno = ENOTTY;
            return -1;
    }
}

}  // extern "C"
