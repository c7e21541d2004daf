/*
 * Loads a colour profile into memory, capped in size, and checks its header fields before the
 * caller's profile is filled in; a failure leaves that profile untouched and sets the message.
 */
#include "cli/icc_profile.h"

#include <fstream>
#include <iterator>

#include "platform/file_names.h"

namespace quillon::tool {

namespace {

constexpr std::size_t kHeaderBytes = 128;
// A segment's 65535 bytes less 2 for its length and 14 for the ICC identifier and chunk numbers
// leave 65519.
constexpr std::size_t kLargest = std::size_t{255} * 65519;  // JPEG's APP2 markers hold no more

// Big-endian: 00 00 02 0C gives 524. The casts keep a high first byte from shifting into int's
// sign bit.
std::uint32_t big32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
           static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

}  // namespace

bool readIccProfile(const std::string& path, IccProfile& profile, std::string& error) {
    std::ifstream in(host::filePath(path), std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::vector<std::uint8_t> bytes;
    char block[65536];
    // The last, short block fails the read but still counts through gcount; an oversized file
    // stops within one block past the limit.
    while (bytes.size() <= kLargest && in.read(block, sizeof block).gcount() > 0)
        bytes.insert(bytes.end(), block, block + in.gcount());
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    if (bytes.size() > kLargest) {
        error = path + " is larger than a JPEG file can carry (" + std::to_string(kLargest) + " bytes)";
        return false;
    }
    // The length test comes first, as it keeps the header reads in bounds.
    if (bytes.size() < kHeaderBytes + 4 || big32(bytes.data()) != bytes.size() ||
        std::string(bytes.begin() + 36, bytes.begin() + 40) != "acsp") {
        error = path + " is no ICC profile (its header must give the file's size and the signature acsp)";
        return false;
    }
    std::string space(bytes.begin() + 16, bytes.begin() + 20);
    if (space != "GRAY" && space != "RGB ") {
        error = path + ": a profile of colour space '" + space + "': a scan takes GRAY or RGB";
        return false;
    }
    profile.channels = space == "GRAY" ? 1 : 3;
    profile.bytes = std::move(bytes);
    return true;
}

}  // namespace quillon::tool
