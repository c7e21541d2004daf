// How the system asks the server to end: SIGINT and SIGTERM on Linux, the console's control
// events on Windows (Ctrl-C, Ctrl-Break, the window closed, log-off, shutdown).
#pragma once

namespace quillon::escl {

// From now on each such request calls `stop`: on Linux inside a signal handler, so it may do
// only what a handler may; on Windows on a thread the system starts for the event. Also makes
// a write to a client that has gone away fail rather than end the process.
void onStopRequest(void (*stop)());

}  // namespace quillon::escl
