// The transport's two operations over one OS's SCSI interface: attach picks and opens the
// scanner the attach words and the device name select; execute runs one command with the
// driver's data phases and answers with the result the driver expects.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "scsi_port.h"
#include "sense_keeper.h"

namespace quillon::transports {

// The attach words are 7, selector B, selector A, 1. For these transports selector B is the
// SCSI adapter (host) number and selector A the target ID; 0 and 0 mean the scanner named
// by TALVEX_DEVICE, or the first scanner the system lists.
struct AttachChoice {
    std::uint16_t adapter = 0, target = 0;
    bool byAddress() const { return adapter != 0 || target != 0; }
};
AttachChoice attachChoice(const void* words);

// Where a choice leads among the scanners found: the index, or -1 with the reason.
int chooseScanner(const std::vector<ScannerEntry>& scanners, const AttachChoice& choice,
                  const std::string& name, std::string& reason);

class TransportSession {
public:
    explicit TransportSession(ScsiPort& port) : port_(port) {}
    ~TransportSession();
    // `name` is the device named by the host ("" for none). Returns 0, or 1 when no scanner
    // could be opened; the reason is in lastMessage and on standard error.
    std::uint32_t attach(const void* words, const std::string& name);
    // attach with what the environment says: the device in TALVEX_DEVICE (after `prefix`, as
    // in quillon:sg:/dev/sg3, or alone), and a trace file in TALVEX_TRACE.
    std::uint32_t attachFromEnvironment(const void* words, const char* prefix);
    std::uint32_t execute(const void* slot, const void* dataIn, const void* dataOut);
    const std::string& lastMessage() const { return message_; }
    const std::string& devicePath() const { return path_; }
    // The largest data phase the attached device takes; 0 with none attached.
    std::uint32_t maxTransfer() const { return open_ ? maxTransfer_ : 0; }

private:
    void fail(const std::string& message);
    void refuse(const std::string& message);
    bool confirmScanner(std::string& refusal);
    void traceCommand(const Request& request, std::uint32_t result, const Outcome* outcome);
    void traceLine(const std::string& line);

    ScsiPort& port_;
    bool open_ = false;
    std::string path_;
    std::string noScanner_;  // why no scanner is attached: refused at attach, or lost
    std::uint32_t maxTransfer_ = 0;
    SenseKeeper sense_;
    std::string message_;
    std::FILE* trace_ = nullptr;
    std::string tracePath_;
    std::uint64_t commands_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace quillon::transports
