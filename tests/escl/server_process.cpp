#include "server_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef QUILLON_ESCL_PATH
#error "QUILLON_ESCL_PATH names the program under test"
#endif

namespace quillon::escl::test {

bool ServerProcess::start(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<std::string> all = {QUILLON_ESCL_PATH, "--listen", "127.0.0.1:0", "--no-announce"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') said_ += c;
    close(out[0]);
    std::size_t colon = said_.rfind(':');
    if (colon == std::string::npos) return false;
    port_ = std::atoi(said_.c_str() + colon + 1);
    return port_ > 0;
}

int ServerProcess::stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ServerProcess::~ServerProcess() { stop(); }

}  // namespace quillon::escl::test
