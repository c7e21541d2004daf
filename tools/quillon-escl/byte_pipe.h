// A one-way pipe between the scan, which writes its image file into a stdio stream, and the
// connection that sends it: the writers stay as they are for files, and a reader gone away
// makes the next write fail, which stops the scan.
#pragma once

#include <cstddef>
#include <cstdio>

namespace quillon::escl {

class BytePipe {
public:
    BytePipe() = default;
    ~BytePipe();
    BytePipe(const BytePipe&) = delete;
    BytePipe& operator=(const BytePipe&) = delete;

    bool open();
    // The writing end as a stream, for the scan; closeWriter ends what the reader sees.
    std::FILE* writer() const { return writer_; }
    void closeWriter();
    // Up to `size` bytes, blocking until some come; 0 at the end; -1 on failure.
    long read(char* into, std::size_t size);
    // No more reading: the writer's next write fails instead of blocking.
    void closeReader();

private:
    int readFd_ = -1;
    std::FILE* writer_ = nullptr;
};

}  // namespace quillon::escl
