// quillon-escl started as a program of its own on a free loopback port, and stopped with
// SIGTERM at the end.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quillon::escl::test {

class ServerProcess {
public:
    // Starts the server with `args` (besides --listen 127.0.0.1:0 --no-announce) and waits for
    // its line that names the port; false when it ended instead.
    bool start(const std::vector<std::string>& args = {});
    ~ServerProcess();
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    // Stops it and returns its exit code (128 + n when killed by signal n).
    int stop();
    const std::string& said() const { return said_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string said_;
};

}  // namespace quillon::escl::test
