/*
 * Writes trace lines to a file or standard error and builds the text that goes into them.
 * openTraceFile hands back a sink that writes until its first failure, which it reports once and
 * remembers. traceText and explain share one formatter with a fixed buffer, so what they produce
 * has a bounded length.
 */
#include "trace.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "page/file_names.h"
#include "text_util.h"

namespace talvex {

namespace {

class FileTrace : public TraceSink {
public:
    FileTrace(std::FILE* file, bool owned, std::string path)
        : file_(file), owned_(owned), path_(std::move(path)) {}
    ~FileTrace() override {
        // Standard error is borrowed, so only a file opened for this sink is closed.
        if (owned_) std::fclose(file_);
    }
    void write(std::string_view line) override {
        if (!failure_.empty()) return;
        // Cleared first, so that a code left by an earlier call is not taken for the cause of this
        // failure; if it is still 0 afterwards, the general text is used.
        errno = 0;
        const bool written =
            std::fwrite(line.data(), 1, line.size(), file_) == line.size() &&
            std::fputc('\n', file_) != EOF &&
            std::fflush(file_) == 0;  // readable while the scan runs, and complete if the host dies
        if (written) return;
        // Opening proves little (/dev/full opens): the first failed write is said once, on
        // standard error like a refused TALVEX_SETTINGS, and kept for talvexTraceError; the
        // scanner goes on untraced.
        const int code = errno;
        failure_ = code != 0 ? std::strerror(code) : "write failed";
        std::fprintf(stderr, "TALVEX32: trace '%s' cannot be written: %s; the trace stops here\n",
                     path_.c_str(), failure_.c_str());
    }
    std::string failure() const override { return failure_; }

private:
    std::FILE* file_;
    bool owned_;
    std::string path_;
    std::string failure_;  // "" while every line was written
};

}  // namespace

std::shared_ptr<TraceSink> openTraceFile(const std::string& path, std::string& error) {
    if (path == "-") return std::make_shared<FileTrace>(stderr, false, "-");
    std::FILE* file = openFile(path, "w");
    if (file == nullptr) {
        error = "setting 'trace': cannot write '" + excerpt(path) + "': " + std::strerror(errno);
        return nullptr;
    }
    // The sink owns the file from here on. It gets only the excerpt of the path, since path_
    // serves the failure message and nothing else.
    return std::make_shared<FileTrace>(file, true, excerpt(path));
}

namespace {
std::string vformat(const char* pattern, va_list args) {
    // vsnprintf ends the text within the buffer, so anything past 255 characters is cut off.
    char buffer[256];
    std::vsnprintf(buffer, sizeof buffer, pattern, args);
    return buffer;
}
}  // namespace

std::string traceText(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    std::string text = vformat(pattern, args);
    va_end(args);
    return text;
}

void explain(std::string* note, const char* pattern, ...) {
    if (note == nullptr) return;
    va_list args;
    va_start(args, pattern);
    *note = vformat(pattern, args);
    va_end(args);
}

std::string hexBytes(const std::uint8_t* bytes, std::size_t count, std::size_t limit) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    const std::size_t shown = count < limit ? count : limit;
    // Three characters a byte plus the " ..." mark: 2 bytes shown of 3 give "12 00 ...", 9
    // characters in the 10 reserved.
    out.reserve(shown * 3 + 4);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i != 0) out += ' ';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    if (shown < count) out += " ...";
    return out;
}

}  // namespace talvex
