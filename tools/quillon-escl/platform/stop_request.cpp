#include "platform/stop_request.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#endif

namespace quillon::escl {

namespace {

void (*stopHandler)() = nullptr;

#if defined(_WIN32)

BOOL WINAPI onControlEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            if (stopHandler != nullptr) stopHandler();
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // The system ends the process once this returns: held here, the server ends its
            // scan and exits first, within the seconds the system allows.
            if (stopHandler != nullptr) stopHandler();
            Sleep(INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

#else

extern "C" void onSignal(int) {
    if (stopHandler != nullptr) stopHandler();
}

#endif

}  // namespace

void onStopRequest(void (*stop)()) {
    stopHandler = stop;
#if defined(_WIN32)
    // Winsock reports a write to a closed connection as an error; there is no SIGPIPE.
    SetConsoleCtrlHandler(&onControlEvent, TRUE);
#else
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
#endif
}

}  // namespace quillon::escl
