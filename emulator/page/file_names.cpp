/*
 * Turns UTF-8 names into filesystem paths and C streams: on Windows both functions convert through
 * widen first, elsewhere the bytes are passed on as they are.
 */
#include "file_names.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace talvex {

#if defined(_WIN32)
namespace {
std::wstring widen(const std::string& utf8) {
    // The first call only measures, counting no terminator because the input's size is given; the
    // second fills a string of exactly that length.
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}
}  // namespace

std::filesystem::path filePath(const std::string& utf8) { return std::filesystem::path(widen(utf8)); }
std::FILE* openFile(const std::string& utf8, const char* mode) {
    return _wfopen(widen(utf8).c_str(), widen(mode).c_str());
}
#else
std::filesystem::path filePath(const std::string& utf8) { return std::filesystem::path(utf8); }
std::FILE* openFile(const std::string& utf8, const char* mode) { return std::fopen(utf8.c_str(), mode); }
#endif

}  // namespace talvex
