/*
 * Turns text into a vector of whole numbers separated by white space or commas, with # starting a
 * comment that runs to the end of its line. The first word that does not parse stops the reading
 * with a message giving path and line.
 */
#include "number_file.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace quillon::tool {

// Values are appended without clearing the vector, and those read before a bad word stay in it
// after a failure.
bool readNumberFile(const std::string& path, std::vector<long>& numbers, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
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
            // So 010 reads as 10 and 0x1F as 31, while a bare 0x goes the decimal way, stops at
            // the x and is refused.
            bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
            long value = std::strtol(word.c_str(), &stop, hex ? 16 : 10);  // a leading 0 is not octal
            if (errno != 0 || *stop != '\0') {
                error = path + ":" + std::to_string(lineNumber) + ": '" + word + "' is not a number";
                return false;
            }
            numbers.push_back(value);
            i = end;
        }
    }
    return true;
}

}  // namespace quillon::tool
