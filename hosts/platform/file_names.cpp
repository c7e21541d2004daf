/*
 * Lets hosts keep file names as UTF-8 strings on every platform. On Windows names are converted to
 * and from UTF-16 and the console is switched to UTF-8 until exit; elsewhere strings pass through
 * unchanged.
 */
#include "platform/file_names.h"

#if defined(_WIN32)
#include <windows.h>

#include <cstdlib>
#endif

namespace quillon::host {

#if defined(_WIN32)
std::wstring widen(const std::string& utf8) {
    // The first call, with no buffer, only measures. The length is passed explicitly, so no
    // terminator is counted, and an empty string gives length 0 and an empty result.
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string narrow(const std::wstring& wide) {
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                     nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr,
                        nullptr);
    return utf8;
}

std::filesystem::path filePath(const std::string& utf8) { return std::filesystem::path(widen(utf8)); }
std::string fileName(const std::filesystem::path& path) { return narrow(path.wstring()); }
std::FILE* openFile(const std::string& utf8, const char* mode) {
    return _wfopen(widen(utf8).c_str(), widen(mode).c_str());
}

namespace {
// Kept at namespace scope because an atexit handler takes no arguments.
UINT consoleCodePage = 0;
void restoreConsole() { SetConsoleOutputCP(consoleCodePage); }
}  // namespace

void useUtf8Console() {
    consoleCodePage = GetConsoleOutputCP();
    // The handler is registered only after a successful change, so a process without a console, or
    // one already using UTF-8, restores nothing.
    if (consoleCodePage == 0 || consoleCodePage == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
    std::atexit(&restoreConsole);
}
#else
std::filesystem::path filePath(const std::string& utf8) { return std::filesystem::path(utf8); }
std::string fileName(const std::filesystem::path& path) { return path.string(); }
std::FILE* openFile(const std::string& utf8, const char* mode) { return std::fopen(utf8.c_str(), mode); }
void useUtf8Console() {}
#endif

}  // namespace quillon::host
