// Runs the quillon-scan program in a folder of its own and collects what it said.
#pragma once

#include <string>
#include <vector>

namespace quillon::tool::test {

struct RunResult {
    int exitCode = -1;  // 128 + n when killed by signal n
    std::string out, err;
};

RunResult runTool(const std::vector<std::string>& args, const std::string& workDir);

// A fresh, empty folder for one test.
std::string freshDirectory(const std::string& name);
std::vector<std::string> filesIn(const std::string& dir);

}  // namespace quillon::tool::test
