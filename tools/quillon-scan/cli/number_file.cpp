#include "cli/number_file.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/file_names.h"

namespace quillon::tool {

namespace {

// The largest valid file, three rows of 4096 two-byte entries, is under 100 KB even with a
// comment on every line; the caps only stop a device or a wrong file from being read whole.
constexpr std::size_t kMaxFileBytes = 1 << 20;
constexpr std::size_t kMaxLineBytes = 64 << 10;

// A word as a message may show it: bytes that are no printable text as \xNN, and no more
// than 24 of them, so that a binary file given by mistake is not echoed raw.
std::string printable(const std::string& word) {
    std::string shown;
    for (std::size_t i = 0; i < word.size() && i < 24; ++i) {
        unsigned char c = static_cast<unsigned char>(word[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            shown += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        }
    }
    if (word.size() > 24) shown += "...";
    return shown;
}

}  // namespace

bool readNumberFile(const std::string& path, std::vector<long>& numbers, std::string& error) {
    std::error_code code;
    if (std::filesystem::is_directory(host::filePath(path), code)) {
        error = "cannot read " + path + ": it is a folder";
        return false;
    }
    std::ifstream in(host::filePath(path), std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    // One byte past the cap tells a file at the cap from a longer one (or an endless device).
    std::string text(kMaxFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    if (text.size() > kMaxFileBytes) {
        error = path + ": longer than " + std::to_string(kMaxFileBytes >> 20) + " MiB: not a file of numbers";
        return false;
    }
    std::size_t lineStart = 0;
    for (int lineNumber = 1; lineStart < text.size(); ++lineNumber) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = text.size();
        std::string line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (line.size() > kMaxLineBytes) {
            error = path + ":" + std::to_string(lineNumber) + ": a line longer than " +
                    std::to_string(kMaxLineBytes >> 10) + " KiB: not a file of numbers";
            return false;
        }
        std::size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::size_t i = 0;
        while (i < line.size()) {
            unsigned char c = static_cast<unsigned char>(line[i]);
            if (std::isspace(c) || c == ',') {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])) &&
                   line[end] != ',')
                ++end;
            std::string word = line.substr(i, end - i);
            errno = 0;
            char* stop = nullptr;
            bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
            long value = std::strtol(word.c_str(), &stop, hex ? 16 : 10);  // a leading 0 is not octal
            // strtol stops at a NUL byte: the whole word must be its number, NULs included.
            if (errno != 0 || stop != word.c_str() + word.size() || stop == word.c_str()) {
                error =
                    path + ":" + std::to_string(lineNumber) + ": '" + printable(word) + "' is not a number";
                return false;
            }
            numbers.push_back(value);
            i = end;
        }
    }
    return true;
}

}  // namespace quillon::tool
