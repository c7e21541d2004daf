// Ctrl-C and the other stop signals (SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2): the first
// asks the scan to stop cleanly, a second one removes a named temporary file and ends the
// process. A signal the caller ignores stays ignored.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "cli/progress.h"
#include "scan/scan_session.h"

namespace quillon::tool {

void installInterruptHandler();
bool interruptRequested();
int interruptSignal();  // the signal that asked, 0 for none

// One line of standard input for a prompt; false at its end or once a stop signal came, which
// also ends a wait for the line, whichever thread took the signal.
bool readPromptLine();

// The scan's observer: progress shown, the stop signal heeded, and the test aid of a signal
// raised after so many lines.
class InterruptWatch : public host::ScanObserver {
public:
    InterruptWatch(Progress* progress, std::uint64_t afterLines, std::vector<int> signals)
        : progress_(progress), afterLines_(afterLines), signals_(std::move(signals)) {}
    void linesDone(std::uint64_t before, std::uint64_t done, std::uint64_t total, int pass,
                   int passes) override;
    bool stopRequested() override;

private:
    Progress* progress_;
    std::uint64_t afterLines_;  // 0: never
    std::vector<int> signals_;  // raised then in turn (none: SIGINT)
};

}  // namespace quillon::tool
