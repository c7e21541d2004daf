#include "platform/file_writes.h"

#include <algorithm>
#include <cerrno>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace quillon::host {

bool writeAll(std::FILE* file, const void* data, std::size_t size) {
    errno = 0;
    if (size == 0 || std::fwrite(data, 1, size, file) == size) return true;
    if (errno == 0) errno = EIO;
    return false;
}

bool writeBlock(std::FILE* file, const void* data, std::size_t size) {
    errno = 0;
    if (std::fflush(file) != 0) {
        if (errno == 0) errno = EIO;
        return false;
    }
#if defined(_WIN32)
    const int fd = _fileno(file);
#else
    const int fd = fileno(file);
#endif
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        // At most a gigabyte a call: Windows' write takes an unsigned int.
        const std::size_t part = std::min<std::size_t>(size, std::size_t{1} << 30);
#if defined(_WIN32)
        const int wrote = _write(fd, at, static_cast<unsigned>(part));
#else
        const ssize_t wrote = write(fd, at, part);
#endif
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            if (errno == 0) errno = EIO;
            return false;
        }
        at += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace quillon::host
