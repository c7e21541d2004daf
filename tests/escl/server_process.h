// quillon-escl started as a program of its own on a free loopback port, and stopped as the
// system asks a server to end (SIGTERM; Ctrl-C, a console control event, for the Windows build
// under wine).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quillon::escl::test {

// The server under test: the program built beside this test, or the Windows build's
// (QUILLON_ESCL_PROGRAM) run by QUILLON_ESCL_LAUNCHER (scripts/wine-run), when both are set.
struct ServerBuild {
    std::vector<std::string> command;
    bool windows = false;
};
const ServerBuild& serverBuild();

class ServerProcess {
public:
    // Starts the server with `args` (besides --listen 127.0.0.1:0, and --no-announce unless
    // `announce`) and waits for its line that names the port; false when it ended instead.
    bool start(const std::vector<std::string>& args = {}, bool announce = false);
    ~ServerProcess();
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    // Stops it and returns its exit code (128 + n when killed by signal n).
    int stop();
    const std::string& said() const { return said_; }
    // What it wrote to its standard error so far.
    std::string complaints() const;

private:
    bool launch(const std::vector<std::string>& args, bool announce);

    pid_t pid_ = -1;
    int port_ = 0;
    int errFd_ = -1;
    std::string said_;
};

}  // namespace quillon::escl::test
