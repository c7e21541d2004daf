// twain_pnm_compare EXPECTED ACTUAL: exit 0 when the two PNM files hold the same image (type,
// size, maximum, the "N dpi" of their comments, every pixel; the unused bits that end a P4
// row are not pixels). Otherwise it says where they first differ and exits 1.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A P4 header has no maximum, so maxval keeps its 1. Both dpi values stay 0 when no comment gives
// a resolution. The data is everything after the header and may be longer than the image.
struct Pnm {
    std::string magic;
    unsigned width = 0, height = 0, maxval = 1, dpi = 0, dpiY = 0;
    std::vector<unsigned char> data;
};

// Fails with error set when the file cannot be opened or the type is unknown. Short pixel data is
// not an error here; main tests for it.
bool load(const char* name, Pnm& p, std::string& error) {
    FILE* f = std::fopen(name, "rb");
    if (!f) {
        error = std::string("cannot open ") + name;
        return false;
    }
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    size_t at = 0;
    // Gives the next word of the header and moves at to the white space behind it. Comments on the
    // way are skipped after their resolution is taken into p. At the end of the file the word is
    // empty.
    auto token = [&]() {
        std::string t;
        for (;;) {
            while (at < bytes.size() && std::strchr(" \t\r\n", bytes[at])) ++at;
            if (at < bytes.size() && bytes[at] == '#') {
                size_t end = at;
                while (end < bytes.size() && bytes[end] != '\n') ++end;
                std::string comment(bytes.begin() + static_cast<long>(at),
                                    bytes.begin() + static_cast<long>(end));
                // "N dpi", or "N x M dpi" when they differ.
                unsigned x = 0, y = 0;
                // The resolution is looked for behind the first comma and space: "# page, 300 dpi"
                // gives 300 both ways, while a comment without a comma gives nothing.
                size_t comma = comment.find(", ");
                const char* text = comma == std::string::npos ? "" : comment.c_str() + comma + 2;
                // The longer form goes first, because the shorter pattern would also accept "300 x
                // 600 dpi": sscanf counts the 300 as converted before it fails on the rest.
                if (std::sscanf(text, "%u x %u dpi", &x, &y) == 2) {
                    p.dpi = x;
                    p.dpiY = y;
                } else if (std::sscanf(text, "%u dpi", &x) == 1) {
                    p.dpi = p.dpiY = x;
                }
                // This stops on the line break, which the next round skips as white space.
                at = end;
                continue;
            }
            break;
        }
        while (at < bytes.size() && !std::strchr(" \t\r\n", bytes[at])) t += static_cast<char>(bytes[at++]);
        return t;
    };
    p.magic = token();
    if (p.magic != "P4" && p.magic != "P5" && p.magic != "P6") {
        error = std::string(name) + ": not P4, P5 or P6";
        return false;
    }
    // The leading zero keeps stoul from throwing on a missing number: an empty word becomes "0",
    // and "640" becomes "0640", still 640 in base ten.
    p.width = static_cast<unsigned>(std::stoul("0" + token()));
    p.height = static_cast<unsigned>(std::stoul("0" + token()));
    if (p.magic != "P4") p.maxval = static_cast<unsigned>(std::stoul("0" + token()));
    // Just one byte is skipped, since a first pixel of value 10 or 32 would look like white space
    // too.
    ++at;  // the one white space before the pixels
    // In a file that ends with its header, at is now past the end; the limit turns that into empty
    // data.
    p.data.assign(bytes.begin() + static_cast<long>(std::min(at, bytes.size())), bytes.end());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: twain_pnm_compare EXPECTED ACTUAL\n");
        return 2;
    }
    Pnm a, b;
    std::string error;
    if (!load(argv[1], a, error) || !load(argv[2], b, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (a.magic != b.magic || a.width != b.width || a.height != b.height || a.maxval != b.maxval ||
        a.dpi != b.dpi || a.dpiY != b.dpiY) {
        std::fprintf(stderr, "%s is %s %ux%u max %u at %u x %u dpi, %s is %s %ux%u max %u at %u x %u dpi\n",
                     argv[1], a.magic.c_str(), a.width, a.height, a.maxval, a.dpi, a.dpiY, argv[2],
                     b.magic.c_str(), b.width, b.height, b.maxval, b.dpi, b.dpiY);
        return 1;
    }
    // Bytes in a row: ten pixels take (10 + 7) / 8 = 2 in P4, 10 in P5 and 30 in P6.
    const unsigned row = a.magic == "P4" ? (a.width + 7) / 8 : a.width * (a.magic == "P6" ? 3 : 1);
    const size_t size = static_cast<size_t>(row) * a.height;
    // This keeps the index in the loop below inside both files. Bytes beyond the image are
    // ignored.
    if (a.data.size() < size || b.data.size() < size) {
        std::fprintf(stderr, "pixels missing: %zu and %zu bytes of %zu\n", a.data.size(), b.data.size(),
                     size);
        return 1;
    }
    // Keeps the used bits of a row's last byte, which are its top ones. For a P4 width of 10, 10 %
    // 8 = 2, and 0xff shifted left by 6 and cut to a byte is 0xc0.
    const unsigned char lastMask =
        a.magic == "P4" && a.width % 8 ? static_cast<unsigned char>(0xff << (8 - a.width % 8)) : 0xff;
    for (unsigned y = 0; y < a.height; ++y)
        for (unsigned x = 0; x < row; ++x) {
            size_t i = static_cast<size_t>(y) * row + x;
            unsigned char mask = x + 1 == row ? lastMask : 0xff;
            if ((a.data[i] & mask) != (b.data[i] & mask)) {
                std::fprintf(stderr, "row %u, byte %u: %u in %s, %u in %s\n", y, x, a.data[i], argv[1],
                             b.data[i], argv[2]);
                return 1;
            }
        }
    std::printf("%s and %s: the same %s %ux%u image\n", argv[1], argv[2], a.magic.c_str(), a.width, a.height);
    return 0;
}
