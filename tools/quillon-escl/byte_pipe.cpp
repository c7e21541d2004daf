#include "byte_pipe.h"

#include <cerrno>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "escl_limits.h"

namespace quillon::escl {

BytePipe::~BytePipe() {
    closeWriter();
    closeReader();
}

bool BytePipe::open() {
    int fds[2];
#if defined(_WIN32)
    if (_pipe(fds, static_cast<unsigned>(kChunkBytes), _O_BINARY) != 0) return false;
#else
    if (pipe(fds) != 0) return false;
#endif
    readFd_ = fds[0];
#if defined(_WIN32)
    writer_ = _fdopen(fds[1], "wb");
#else
    writer_ = fdopen(fds[1], "wb");
#endif
    if (writer_ == nullptr) {
#if defined(_WIN32)
        _close(fds[1]);
#else
        ::close(fds[1]);
#endif
        closeReader();
        return false;
    }
    // The writers buffer on their own; a second buffer here would hold back what they have
    // written, such as a PNG's header and each of its deflated blocks, from the client.
    std::setvbuf(writer_, nullptr, _IONBF, 0);
    return true;
}

void BytePipe::closeWriter() {
    if (writer_ != nullptr) std::fclose(writer_);
    writer_ = nullptr;
}

long BytePipe::read(char* into, std::size_t size) {
    if (readFd_ < 0) return -1;
    for (;;) {
#if defined(_WIN32)
        int got = _read(readFd_, into, static_cast<unsigned>(size));
#else
        long got = ::read(readFd_, into, size);
#endif
        if (got < 0 && errno == EINTR) continue;
        return got;
    }
}

void BytePipe::closeReader() {
    if (readFd_ < 0) return;
#if defined(_WIN32)
    _close(readFd_);
#else
    ::close(readFd_);
#endif
    readFd_ = -1;
}

}  // namespace quillon::escl
