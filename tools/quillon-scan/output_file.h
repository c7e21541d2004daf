// The output file appears under its name only when complete: it is written under a
// temporary name in the same folder and renamed at the end; anything else removes it.
#pragma once

#include <string>

namespace quillon::tool {

class OutputFile {
public:
    explicit OutputFile(std::string path);
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& path() const { return path_; }
    const std::string& temporaryPath() const { return temporary_; }
    bool commit(std::string& error);
    void discard();

private:
    std::string path_;
    std::string temporary_;
    bool done_ = false;
};

// The name used when none is given: scan.<ext>, or scan-2.<ext>, scan-3.<ext>, ... when
// that exists already, so that a default never overwrites an earlier scan.
std::string defaultOutputName(const std::string& extension);

}  // namespace quillon::tool
