// Tone tables and halftone patterns come from text files of numbers.
#pragma once

#include <string>
#include <vector>

namespace quillon::tool {

// Reads integers separated by blanks, commas or line ends; '#' starts a comment that runs to
// the end of its line. Returns false with a message naming the file and line on failure.
bool readNumberFile(const std::string& path, std::vector<long>& numbers, std::string& error);

}  // namespace quillon::tool
