// The emulator's PNG reader against libpng on any file. Neither may crash, read or write
// outside its buffers, or allocate beyond its limits; the reader must accept exactly the files
// libpng reads (the header, then the image) and give the same image.
//
// Input byte 0 picks the form of the rest. Even: a PNG file, whose chunk checksums are set
// right first so that a mutation reaches the decoders. Odd: 13 bytes of IHDR, a palette length
// n and 3n bytes of palette, then the raw rows, compressed and wrapped into a file here, so
// that mutated pixel data and filters get past the inflate.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image_file.h"
#include "png_reference.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t be32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

void put32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void repairChecksums(Bytes& file) {
    for (std::size_t pos = 8; pos + 12 <= file.size();) {
        const std::uint32_t length = be32(&file[pos]);
        if (length > file.size() - pos - 12) break;
        const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, &file[pos + 4], length + 4));
        for (int i = 0; i < 4; ++i)
            file[pos + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        pos += 12 + length;
    }
}

void chunk(Bytes& file, const char* type, const std::uint8_t* data, std::size_t length) {
    put32(file, static_cast<std::uint32_t>(length));
    const std::size_t start = file.size();
    file.insert(file.end(), type, type + 4);
    if (length != 0) file.insert(file.end(), data, data + length);
    put32(file, static_cast<std::uint32_t>(crc32(0, &file[start], static_cast<uInt>(file.size() - start))));
}

Bytes wrap(const std::uint8_t* data, std::size_t size) {
    Bytes file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::uint8_t header[13] = {};
    std::memcpy(header, data, std::min<std::size_t>(size, 13));
    chunk(file, "IHDR", header, 13);
    std::size_t pos = std::min<std::size_t>(size, 13);
    std::size_t paletteBytes = 0;
    if (pos < size) {
        const std::size_t entries = data[pos++];
        paletteBytes = std::min<std::size_t>(3u * entries, size - pos);
    }
    if (paletteBytes != 0) chunk(file, "PLTE", data + pos, paletteBytes);
    pos += paletteBytes;
    uLongf packed = compressBound(static_cast<uLong>(size - pos));
    Bytes compressed(packed);
    if (compress(compressed.data(), &packed, data + pos, static_cast<uLong>(size - pos)) != Z_OK) return {};
    chunk(file, "IDAT", compressed.data(), packed);
    chunk(file, "IEND", nullptr, 0);
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Bytes file;
    if (data[0] & 1) {
        file = wrap(data + 1, size - 1);
    } else {
        file.assign(data + 1, data + size);
        repairChecksums(file);
    }
    talvex::Raster own, reference;
    std::string ownError, referenceError;
    const bool ownRead = talvex::decodePng(file, own, ownError);
    const bool referenceRead = talvex::test::referencePng(file, reference, referenceError);
    if (!ownRead && ownError.empty()) __builtin_trap();  // a refusal says why
    if (ownRead != referenceRead) __builtin_trap();
    if (ownRead && (own.width != reference.width || own.height != reference.height ||
                    own.channels != reference.channels || own.samples != reference.samples ||
                    own.samples.size() != std::size_t{own.width} * own.height * own.channels))
        __builtin_trap();
    return 0;
}
