#include "cli/interrupts.h"

#include <csignal>
#include <cstdio>

#include "output/output_file.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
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

#if !defined(_WIN32)
// The handler's word to a prompt waiting for its line. The signal may be taken by any of the
// encoders' threads, which cannot interrupt the main thread's read, so the prompt waits on
// this pipe beside its input.
int wakePipe[2] = {-1, -1};
#endif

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
    if (wakePipe[1] >= 0) {
        int saved = errno;
        char word = 0;
        ssize_t ignored = write(wakePipe[1], &word, 1);
        (void)ignored;
        errno = saved;
    }
#endif
}

}  // namespace

void installInterruptHandler() {
#if !defined(_WIN32)
    if (wakePipe[0] < 0 && pipe(wakePipe) == 0)
        for (int end : wakePipe) {
            fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
            fcntl(end, F_SETFD, FD_CLOEXEC);
        }
#endif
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
#if defined(_WIN32)
    // Ctrl-C ends the console's line input itself.
    char line[256];
    bool got = interruptFlag == 0 && std::fgets(line, sizeof line, stdin) != nullptr;
    return got && interruptFlag == 0;
#else
    // A byte at a time once poll says one is there, so that no read waits past a signal and
    // the whole line goes, however long.
    for (;;) {
        if (interruptFlag != 0) return false;
        pollfd wait[2] = {{STDIN_FILENO, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        if (poll(wait, wakePipe[0] >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (interruptFlag != 0) return false;
        if (wait[0].revents == 0) continue;
        char c;
        ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return false;  // the end of input ends the batch
        if (c == '\n') return true;
    }
#endif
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
