#include "cli/interrupts.h"

#include <csignal>
#include <cstdio>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace quillon::tool {

namespace {

volatile std::sig_atomic_t interruptFlag = 0;

constexpr int kStopSignals[] = {
    SIGINT,
    SIGTERM,
#if defined(SIGHUP)
    SIGHUP,
#endif
};

volatile std::sig_atomic_t promptWaiting = 0;

extern "C" void onInterrupt(int signal) {
    interruptFlag = signal;
#if !defined(_WIN32)
    // The read of a prompt's line would be restarted: without its input it ends at once.
    if (promptWaiting != 0) close(STDIN_FILENO);
#endif
    for (int s : kStopSignals) std::signal(s, SIG_DFL);
}

}  // namespace

void installInterruptHandler() {
    for (int s : kStopSignals) std::signal(s, &onInterrupt);
}
bool interruptRequested() { return interruptFlag != 0; }

bool readPromptLine() {
    promptWaiting = 1;
    char line[256];
    bool got = interruptFlag == 0 && std::fgets(line, sizeof line, stdin) != nullptr;
    promptWaiting = 0;
    return got && interruptFlag == 0;
}
int interruptSignal() { return interruptFlag; }

void InterruptWatch::linesDone(std::uint64_t before, std::uint64_t done, std::uint64_t total, int pass,
                               int passes) {
    if (progress_ != nullptr) progress_->update(done, total, pass, passes);
    if (afterLines_ != 0 && before < afterLines_ && done >= afterLines_)
        std::raise(signal_ != 0 ? signal_ : SIGINT);
}

bool InterruptWatch::stopRequested() { return interruptRequested(); }

}  // namespace quillon::tool
