/*
 * Forks and runs the server with a pipe on its standard output and a temporary file on its
 * standard error, then blocks until the first output line, which ends in the port. start() wraps
 * launch() and allows the Windows build one more try. stop() signals the child and reaps it; the
 * destructor calls it too, so a test may leave the server running. complaints() can be read while
 * the server runs or after it has ended.
 */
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

const ServerBuild& serverBuild() {
    static const ServerBuild build = [] {
        ServerBuild b;
        const char* launcher = std::getenv("QUILLON_ESCL_LAUNCHER");
        const char* program = std::getenv("QUILLON_ESCL_PROGRAM");
        if (launcher != nullptr && program != nullptr && *launcher != '\0' && *program != '\0') {
            b.command = {launcher, program};
            b.windows = true;
        } else {
            b.command = {QUILLON_ESCL_PATH};
        }
        return b;
    }();
    return build;
}

bool ServerProcess::start(const std::vector<std::string>& args, bool announce) {
    // A wine program started just as the prefix's wineserver, its last program gone, is ending
    // finds the server's socket closed ("wine client error") and never runs: once more then,
    // with a new wineserver.
    for (int attempt = 0;; ++attempt) {
        if (launch(args, announce)) return true;
        if (!serverBuild().windows || attempt > 0 ||
            complaints().find("wine client error") == std::string::npos)
            return false;
        stop();
        close(errFd_);
        errFd_ = -1;
        said_.clear();
    }
}

bool ServerProcess::launch(const std::vector<std::string>& args, bool announce) {
    int out[2];
    if (pipe(out) != 0) return false;
    std::FILE* err = std::tmpfile();
    if (err == nullptr) return false;
    // The duplicate keeps the temporary file open after fclose, and the child inherits it across
    // fork.
    errFd_ = dup(fileno(err));
    std::fclose(err);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(errFd_, STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<std::string> all = serverBuild().command;
        all.insert(all.end(), {"--listen", "127.0.0.1:0"});
        if (!announce) all.push_back("--no-announce");
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Not exit(), which would run the test program's own exit handlers and flush its copied
        // buffers in the child.
        _exit(127);
    }
    // While the parent held this end open, the read below would never see end of file if the
    // server died silently.
    close(out[1]);
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') said_ += c;
    close(out[0]);
    // wine ends the line with a carriage return.
    if (!said_.empty() && said_.back() == '\r') said_.pop_back();
    std::size_t colon = said_.rfind(':');
    if (colon == std::string::npos) return false;
    port_ = std::atoi(said_.c_str() + colon + 1);
    return port_ > 0;
}

int ServerProcess::stop() {
    // Also guards a second stop(): kill() with -1 would signal every process it may reach.
    if (pid_ <= 0) return -1;
    // wine hands SIGINT to the program as Ctrl-C, and ends it outright on SIGTERM.
    kill(pid_, serverBuild().windows ? SIGINT : SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ServerProcess::complaints() const {
    std::string text;
    if (errFd_ < 0) return text;
    char buffer[4096];
    ssize_t n;
    // The child writes through the same file offset; pread leaves it alone, where a seek and read
    // would move the place of its next write.
    for (off_t at = 0; (n = pread(errFd_, buffer, sizeof buffer, at)) > 0; at += n)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

ServerProcess::~ServerProcess() {
    stop();
    if (errFd_ >= 0) close(errFd_);
}

}  // namespace quillon::escl::test
