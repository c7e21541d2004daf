/*
 * Runs SCSI commands through the kernel's blocking SG_IO call on one exclusively opened generic
 * device. open has to succeed before execute, as it stores the descriptor and the limit that
 * maxTransfer reports. execute maps a Request onto an sg_io_hdr and folds the call's error, the
 * host and driver statuses and the SCSI status into one Outcome.
 */
#include "sg_port.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quillon::transports::linux_sg {

namespace {

// Host statuses and driver statuses of sg_io_hdr (the kernel's DID_ and DRIVER_ values).
constexpr unsigned kDidNames = 15;
// Indexed by host_status, so the order has to stay the kernel's numbering: 3 is the time-out.
constexpr const char* kHostStatus[kDidNames] = {
    "ok",          "no connect",   "bus busy",        "time-out", "bad target",
    "abort",       "parity error", "adapter error",   "reset",    "bad interrupt",
    "passthrough", "soft error",   "immediate retry", "requeue",  "transport disrupted"};
// Says only that sense data came with the reply, so execute does not count it as an error.
constexpr unsigned kDriverSense = 0x08;
constexpr unsigned kDriverTimeout = 0x06;

}  // namespace

// Works on a local descriptor and stores it once the checks have passed, so a failure leaves the
// port closed. Closing first also drops our own exclusive hold, which would make reopening the
// same path fail with EBUSY.
bool SgPort::open(const std::string& path, std::string& reason) {
    close();
    // O_EXCL: no other program's commands between ours. O_NONBLOCK turns a device that is
    // already open into EBUSY at once instead of a wait; SG_IO itself always blocks.
    const int fd = ::open(path.c_str(), O_RDWR | O_EXCL | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        if (e == EBUSY)
            reason = "the scanner is in use by another program";
        else if (e == EACCES || e == EPERM)
            reason = "permission denied (join the scanner group; docs/hardware.md)";
        else
            reason = std::strerror(e);
        return false;
    }
    int version = 0;
    // The number is 30000 for version 3.0.0, which brought the sg_io_hdr interface that execute
    // uses.
    if (::ioctl(fd, SG_GET_VERSION_NUM, &version) < 0 || version < 30000) {
        ::close(fd);
        reason = "not a SCSI generic device";
        return false;
    }
    // The largest transfer is what the reserved buffer holds once raised to the queue's
    // maximum: the kernel clamps SG_SET_RESERVED_SIZE to that maximum.
    int queueMax = 0;
    if (::ioctl(fd, BLKSECTGET, &queueMax) == 0 && queueMax > 0) ::ioctl(fd, SG_SET_RESERVED_SIZE, &queueMax);
    int reserved = 0;
    if (::ioctl(fd, SG_GET_RESERVED_SIZE, &reserved) < 0 || reserved <= 0) reserved = SG_DEF_RESERVED_SIZE;
    // sg answers BLKSECTGET in bytes, so the two compare directly: a queue maximum of 524288 with
    // 131072 reserved gives 131072.
    maxTransfer_ = static_cast<std::uint32_t>(queueMax > 0 ? std::min(reserved, queueMax) : reserved);
    fd_ = fd;
    return true;
}

void SgPort::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Outcome SgPort::execute(const Request& request) {
    Outcome outcome;
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.dxfer_direction = request.direction == Direction::fromDevice ? SG_DXFER_FROM_DEV
                         : request.direction == Direction::toDevice ? SG_DXFER_TO_DEV
                                                                    : SG_DXFER_NONE;
    io.cmd_len = request.commandLength;
    io.cmdp = const_cast<unsigned char*>(request.command);
    io.dxfer_len = request.length;
    io.dxferp = request.data;
    io.mx_sb_len = sizeof outcome.sense;
    io.sbp = outcome.sense;
    io.timeout = request.timeoutMs;
    if (::ioctl(fd_, SG_IO, &io) < 0) {
        const int e = errno;
        outcome.deviceLost = e == ENODEV || e == ENXIO;
        outcome.failure = std::string("SG_IO: ") + std::strerror(e);
        return outcome;
    }
    outcome.reachedDevice = true;
    outcome.status = io.status;
    // resid is signed; a negative one would turn into a huge unsigned count.
    outcome.residual = io.resid > 0 ? static_cast<std::uint32_t>(io.resid) : 0;
    outcome.senseLength = io.sb_len_wr;
    const unsigned driver = io.driver_status & 0x0F;
    // Transport errors are tested first, because after one the SCSI status and byte count say
    // little about the command.
    if (io.host_status != 0) {
        outcome.adapterError = true;
        outcome.failure = std::string("adapter: ") +
                          (io.host_status < kDidNames ? kHostStatus[io.host_status] : "unknown host status") +
                          " (host status " + std::to_string(io.host_status) + ")";
    } else if (driver != 0 && driver != kDriverSense) {
        outcome.adapterError = true;
        outcome.failure = std::string("driver: ") + (driver == kDriverTimeout ? "time-out" : "error") +
                          " (driver status " + std::to_string(io.driver_status) + ")";
    } else if (request.direction == Direction::fromDevice && outcome.residual != 0 &&
               (io.status & 0x3E) == 0) {
        // The status is good but data is missing: 1000 bytes asked with 200 left over gives "800
        // of 1000 bytes came". The min keeps the subtraction from wrapping.
        outcome.failure = std::to_string(request.length - std::min(outcome.residual, request.length)) +
                          " of " + std::to_string(request.length) + " bytes came";
    } else if ((io.status & 0x3E) != kStatusGood && (io.status & 0x3E) != kStatusCheckCondition &&
               (io.status & 0x3E) != kStatusBusy && (io.status & 0x3E) != kStatusTaskSetFull) {
        // The four statuses excluded above leave failure empty and reach the caller in
        // outcome.status alone; a reservation conflict, 0x18, gives "SCSI status 24".
        outcome.failure = "SCSI status " + std::to_string(io.status);
    }
    return outcome;
}

}  // namespace quillon::transports::linux_sg
