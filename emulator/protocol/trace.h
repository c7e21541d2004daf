// Where the command trace goes: a file, standard error, or memory (tests).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace talvex {

class TraceSink {
public:
    virtual ~TraceSink() = default;
    virtual void write(std::string_view line) = 0;  // one line, without its newline
    // Why the first write that failed did ("" while none has); later lines are dropped.
    virtual std::string failure() const { return ""; }
};

// "-" is standard error. Null when the file cannot be opened for writing.
std::shared_ptr<TraceSink> openTraceFile(const std::string& path, std::string& error);

class MemoryTrace : public TraceSink {
public:
    void write(std::string_view line) override {
        text_.append(line);
        text_ += '\n';
    }
    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }

private:
    std::string text_;
};

// printf into a string, for the trace.
std::string traceText(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// The same into `*note`, when a note is kept: commands describe themselves only while someone
// traces them, and pass a null note otherwise.
void explain(std::string* note, const char* pattern, ...) __attribute__((format(printf, 2, 3)));

// Bytes as "12 00 00 00 60 00", the first `limit` of them with " ..." when there are more.
std::string hexBytes(const std::uint8_t* bytes, std::size_t count, std::size_t limit = 64);

}  // namespace talvex
