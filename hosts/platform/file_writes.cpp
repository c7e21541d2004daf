#include "platform/file_writes.h"

#include <algorithm>
#include <cerrno>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>

#include <string>
#else
#include <unistd.h>
#endif

namespace quillon::host {

namespace {

// A failed write's errno, as the message names it. Wine's C runtime reports a write the disk
// cut short as EINVAL with no system error, where Windows' own says ENOSPC: a write that
// failed so on a volume without room for it is ENOSPC on both.
void nameFullDisk(std::FILE* file, std::size_t size) {
    if (errno == 0) errno = EIO;
#if defined(_WIN32)
    if (errno != EINVAL) return;
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return;
    std::wstring path(MAX_PATH + 1, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length == 0 || length >= path.size()) return;
    path.resize(path.find_last_of(L'\\', length) + 1);  // its folder, which the call takes
    ULARGE_INTEGER available{};
    if (GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr) &&
        available.QuadPart < std::max<std::size_t>(size, 64 * 1024))
        errno = ENOSPC;
#else
    (void)file;
    (void)size;
#endif
}

}  // namespace

bool writeAll(std::FILE* file, const void* data, std::size_t size) {
    errno = 0;
    if (size == 0 || std::fwrite(data, 1, size, file) == size) return true;
    nameFullDisk(file, size);
    return false;
}

bool flushAll(std::FILE* file) {
    errno = 0;
    if (std::fflush(file) == 0) return true;
    nameFullDisk(file, 0);
    return false;
}

bool writeBlock(std::FILE* file, const void* data, std::size_t size) {
    if (!flushAll(file)) return false;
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
            nameFullDisk(file, size);
            return false;
        }
        at += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace quillon::host
