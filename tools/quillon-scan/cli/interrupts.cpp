#include "cli/interrupts.h"

#include <csignal>
#include <cstdio>

#include "output/output_file.h"

#if !defined(_WIN32)
#include <signal.h>
#include <unistd.h>
#endif

namespace quillon::tool {

namespace {

volatile std::sig_atomic_t interruptFlag = 0;

constexpr int kStopSignals[] = {
    SIGINT, SIGTERM,
#if !defined(_WIN32)
    SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
#endif
};

volatile std::sig_atomic_t promptWaiting = 0;

extern "C" void onInterrupt(int signal) {
#if defined(_WIN32)
    std::signal(signal, &onInterrupt);  // Windows resets it before each call
#endif
    if (interruptFlag != 0) {
        // The second: nothing named is left behind, and the process ends by this signal.
        removeTemporaryFilesNow();
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    interruptFlag = signal;
#if !defined(_WIN32)
    // The read of a prompt's line would be restarted: without its input it ends at once.
    if (promptWaiting != 0) close(STDIN_FILENO);
#endif
}

}  // namespace

void installInterruptHandler() {
    for (int s : kStopSignals) {
#if defined(_WIN32)
        if (std::signal(s, &onInterrupt) == SIG_IGN) std::signal(s, SIG_IGN);
#else
        struct sigaction old {};
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = &onInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(s, &action, nullptr);
#endif
    }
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
    if (afterLines_ == 0 || before >= afterLines_ || done < afterLines_) return;
    if (signals_.empty()) std::raise(SIGINT);
    for (int signal : signals_) std::raise(signal);
}

bool InterruptWatch::stopRequested() { return interruptRequested(); }

}  // namespace quillon::tool
