// A plain program writing a file: the yardstick for quillon-scan as a program, started the
// same way. Writes `bytes` bytes to `path` in blocks of 512 KiB.
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    unsigned long long bytes = std::strtoull(argv[2], nullptr, 10);
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) return 1;
    const std::vector<unsigned char> block(512 * 1024, 0x5A);
    for (unsigned long long done = 0; done < bytes; done += block.size()) {
        const auto n = static_cast<std::size_t>(bytes - done < block.size() ? bytes - done : block.size());
        if (std::fwrite(block.data(), 1, n, file) != n) return 1;
    }
    return std::fclose(file) == 0 ? 0 : 1;
}
