/*
 * Runs the program under test once in a forked child and hands back its exit code and text.
 * Everything travels through files named after the working folder: input is written before the
 * fork, output is read back and the files removed after the wait. The child opens its streams,
 * then applies the requested restrictions in a fixed order, then execs. The folder helpers prepare
 * a run's directory and list what it left there.
 */
#include "tool_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "image_readers.h"

#ifndef QUILLON_SCAN_PATH
#error "QUILLON_SCAN_PATH names the program under test"
#endif

namespace quillon::tool::test {

namespace fs = std::filesystem;

namespace {
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

RunResult runTool(const std::vector<std::string>& args, const std::string& workDir, const RunSetup& setup) {
    // The program's output goes beside the folder, so that the folder holds only its files.
    std::string outPath = workDir + ".stdout", errPath = workDir + ".stderr", inPath = workDir + ".stdin";
    { std::ofstream(inPath, std::ios::binary) << setup.input; }
    int terminal = -1;
    std::string terminalName;
    // The parent keeps the master end open until the child has been waited for; closing it earlier
    // would hang up the child's terminal. If a step fails, the name stays empty and output goes
    // elsewhere.
    if (setup.stdoutTerminal) {
        terminal = posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal >= 0 && grantpt(terminal) == 0 && unlockpt(terminal) == 0)
            terminalName = ptsname(terminal);
    }
    std::vector<char*> argv;
    std::string program = QUILLON_SCAN_PATH;
    argv.push_back(program.data());
    // execv takes writable pointers, so argv points into these copies, which must not be resized
    // or changed before the exec.
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t child = fork();
    if (child == 0) {
        // Opened before the chdir and the drop of rights, so relative paths mean the parent's
        // directory and the caller's permissions apply.
        int out = !terminalName.empty()       ? open(terminalName.c_str(), O_WRONLY | O_NOCTTY)
                  : !setup.stdoutPath.empty() ? open(setup.stdoutPath.c_str(), O_WRONLY)
                                              : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open(inPath.c_str(), O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || chdir(workDir.c_str()) != 0) _exit(126);
        dup2(out, 1);
        dup2(err, 2);
        dup2(in, 0);
        if (setup.unsearchableFolder) {
            if (chmod(".", 0) != 0) _exit(126);
            // The group goes first, since after setuid the process could no longer change it.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
        }
        if (setup.asNobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
        for (int s : setup.ignoredSignals) signal(s, SIG_IGN);
        // /proc itself made private first, so that its unmount stays in this namespace; "/" may
        // be no mount point at all (a chroot).
        if (setup.withoutProc && (unshare(CLONE_NEWNS) != 0 ||
                                  mount(nullptr, "/proc", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                                  umount2("/proc", MNT_DETACH) != 0))
            _exit(125);
        if (setup.fileSizeLimit != 0) {
            struct rlimit limit = {static_cast<rlim_t>(setup.fileSizeLimit),
                                   static_cast<rlim_t>(setup.fileSizeLimit)};
            // Set explicitly because an ignored signal stays ignored across exec.
            signal(SIGXFSZ, setup.ignoreFileSizeSignal ? SIG_IGN : SIG_DFL);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        execv(program.c_str(), argv.data());
        // Reached only if execv fails; _exit skips the parent's exit handlers and buffered output
        // copied by fork.
        _exit(127);
    }
    RunResult result;
    int status = 0;
    // SIGKILL, 9, gives 137; a failed fork or wait leaves -1.
    if (child > 0 && waitpid(child, &status, 0) == child)
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (terminal >= 0) close(terminal);
    if (setup.unsearchableFolder) fs::permissions(workDir, fs::perms::owner_all);
    // With a terminal or stdoutPath this file was not created, and a missing file reads as empty.
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    fs::remove(inPath);
    return result;
}

std::string freshDirectory(const std::string& name) {
    std::string dir = temporaryPath("e2e/" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order, so sorting lets tests compare lists directly.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quillon::tool::test
