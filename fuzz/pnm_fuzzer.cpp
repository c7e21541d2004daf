// The emulator's binary PNM reader on any file: headers of any size, cut data, comments.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> file(data, data + size);
    talvex::Raster raster;
    std::string error;
    if (talvex::decodePnm(file, raster, error)) {
        if (raster.samples.size() != std::size_t{raster.width} * raster.height * raster.channels)
            __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    return 0;
}
