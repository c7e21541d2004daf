// Runs the quillon-scan program in a folder of its own and collects what it said.
#pragma once

#include <string>
#include <vector>

#include "image_readers.h"

namespace quillon::tool::test {

// The readers and helpers of the host layer's tests.
using namespace quillon::host::test;

struct RunResult {
    int exitCode = -1;  // 128 + n when killed by signal n
    std::string out, err;
};

struct RunSetup {
    bool stdoutTerminal = false;        // standard output a terminal (a pseudo-terminal; its text is lost)
    std::string input;                  // standard input's text
    std::string stdoutPath;             // standard output into this existing file or device (/dev/full)
    bool unsearchableFolder = false;    // the working folder may not be searched (as root: run as nobody)
    bool asNobody = false;              // as root: run as nobody (uid and gid 65534)
    long fileSizeLimit = 0;             // bytes: RLIMIT_FSIZE, if not 0
    bool ignoreFileSizeSignal = false;  // SIGXFSZ ignored, as a parent may hand it on
    std::vector<int> ignoredSignals;    // ignored when the tool starts, as under nohup
    // As root: in a mount namespace of its own without /proc, where the tool's temporary
    // files cannot be linked in unnamed and so have names.
    bool withoutProc = false;
};

RunResult runTool(const std::vector<std::string>& args, const std::string& workDir,
                  const RunSetup& setup = {});

// A fresh, empty folder for one test.
std::string freshDirectory(const std::string& name);
std::vector<std::string> filesIn(const std::string& dir);

}  // namespace quillon::tool::test
