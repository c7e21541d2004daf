// File names as hosts keep them: UTF-8 on both systems. On Windows they reach the system
// through its wide API (the ANSI one would write another file for a name outside the code
// page), and the command line and console speak UTF-8 too.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace quillon::host {

std::filesystem::path filePath(const std::string& utf8);
std::string fileName(const std::filesystem::path& path);  // back to UTF-8
std::FILE* openFile(const std::string& utf8, const char* mode);

// Text written to a Windows console as UTF-8 shows as such (the console's code page is set
// back at exit); nothing elsewhere.
void useUtf8Console();

#if defined(_WIN32)
std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);
#endif

}  // namespace quillon::host
