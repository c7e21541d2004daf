// Files by the names hosts give the emulator: UTF-8 on both systems. Windows opens them
// through its wide API, whose names are not those of the ANSI code page.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace talvex {

std::filesystem::path filePath(const std::string& utf8);
std::FILE* openFile(const std::string& utf8, const char* mode);

}  // namespace talvex
