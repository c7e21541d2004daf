#include "output_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#define QUILLON_GETPID _getpid
#else
#include <unistd.h>
#define QUILLON_GETPID getpid
#endif

namespace quillon::tool {

namespace fs = std::filesystem;

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    fs::path target(path_);
    std::string name = "." + target.filename().string() + "." + std::to_string(QUILLON_GETPID()) + ".part";
    temporary_ = (target.parent_path() / name).string();
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::commit(std::string& error) {
    std::error_code code;
    fs::rename(temporary_, path_, code);  // replaces an existing file, on Windows too
    if (code) {
        error = "cannot rename " + temporary_ + " to " + path_ + ": " + code.message();
        return false;
    }
    done_ = true;
    return true;
}

void OutputFile::discard() {
    if (done_) return;
    std::remove(temporary_.c_str());
    done_ = true;
}

std::string defaultOutputName(const std::string& extension) {
    std::string name = "scan" + extension;
    for (int n = 2; fs::exists(name); ++n) name = "scan-" + std::to_string(n) + extension;
    return name;
}

}  // namespace quillon::tool
