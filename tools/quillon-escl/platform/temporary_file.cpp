/*
 * Makes a scratch stream that the system removes by itself: on Windows a named file is created,
 * reopened as an exclusive handle, then wrapped as a descriptor and as a stream, each taking over
 * the one below it; elsewhere tmpfile does all of it.
 */
#include "platform/temporary_file.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace quillon::escl {

std::FILE* openTemporaryFile() {
#if defined(_WIN32)
    wchar_t folder[MAX_PATH + 1], name[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"qes", 0, name) == 0) return nullptr;
    // GetTempFileNameW made the file; opened again to be deleted when closed, shared with no one.
    HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileW(name);
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "w+b");
    // The descriptor owns the handle by now, so closing it closes the handle and thereby deletes
    // the file.
    if (stream == nullptr) _close(fd);
    return stream;
#else
    return std::tmpfile();
#endif
}

}  // namespace quillon::escl
