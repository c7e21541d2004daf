// A small host of the six exports that scans one kind of image and writes every byte the
// driver delivered, each pass after the other, to a file. Run once over the emulator
// transport and once over a real one, the two files must be the same.
//
//   transport_scan_host KIND OUT|- [STATUS]
// KIND: grey, two-byte, interpolated, bilevel, bilevel-interpolated, colour. With STATUS the
// first scan must end with that status (at whichever export); the host then initialises and
// scans again, and that scan must succeed (with OUT "-" the first scan is all). Every call's buffer is
// poisoned first: a byte past the lines a call delivered that is not the poison any more fails the host.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "quillon.h"

namespace {

constexpr unsigned char kPoison = 0xA5;
constexpr std::size_t kBytesPerCall = 48 * 1024;  // every read fits the adapter

struct Kind {
    const char* name;
    std::uint16_t mode, bits, halftoneKind, resolution, width, height;
};
constexpr Kind kKinds[] = {
    {"grey", QUILLON_MODE_MONO, 8, QUILLON_HALFTONE_THRESHOLD, 100, 2000, 1500},
    {"two-byte", QUILLON_MODE_MONO, 12, QUILLON_HALFTONE_THRESHOLD, 100, 2000, 1500},
    {"interpolated", QUILLON_MODE_MONO, 8, QUILLON_HALFTONE_THRESHOLD, 450, 1000, 800},
    {"bilevel", QUILLON_MODE_MONO, 1, QUILLON_HALFTONE_BUILT_IN, 100, 3000, 1500},
    {"bilevel-interpolated", QUILLON_MODE_MONO, 1, QUILLON_HALFTONE_THRESHOLD, 450, 1000, 800},
    {"colour", QUILLON_MODE_COLOUR_THREE_PASS, 8, QUILLON_HALFTONE_THRESHOLD, 100, 2000, 1500},
};

// The first status that is not success, or 1; the delivered bytes are appended to `image`.
long scan(const Kind& kind, std::vector<unsigned char>& image) {
    QuillonDeviceInfoBlock info;
    std::memset(&info, 0, sizeof info);
    // SCAN_HOST_SELECTORS=B,A: the selectors of the device info block (adapter, target).
    if (const char* selectors = std::getenv("SCAN_HOST_SELECTORS")) {
        unsigned b = 0, a = 0;
        if (std::sscanf(selectors, "%u,%u", &b, &a) == 2) {
            info.deviceSelectorB = static_cast<std::uint16_t>(b);
            info.deviceSelectorA = static_cast<std::uint16_t>(a);
        }
    }
    vInitializeScanner(&info);
    if (info.header.status != QUILLON_STATUS_SUCCESS) {
        std::printf("initialise: status %ld\n", static_cast<long>(info.header.status));
        return info.header.status;
    }
    QuillonScanAttributeBlock attributes;
    std::memset(&attributes, 0, sizeof attributes);
    vDefaultAttribute(&attributes);
    attributes.mode = kind.mode;
    attributes.bitsPerSample = kind.bits;
    attributes.halftoneKind = kind.halftoneKind;
    attributes.halftoneIndex = 3;
    attributes.resolution = kind.resolution;
    attributes.windowLeft = 500;
    attributes.windowTop = 700;
    attributes.windowWidth = kind.width;
    attributes.windowHeight = kind.height;
    vScannerStartScan(&attributes);
    if (attributes.header.status != QUILLON_STATUS_SUCCESS) {
        std::printf("start: status %ld\n", static_cast<long>(attributes.header.status));
        return attributes.header.status;
    }
    const int passes = kind.mode == QUILLON_MODE_COLOUR_THREE_PASS ? 3 : 1;
    const std::size_t lineBytes =
        kind.bits < 4 ? attributes.lineWidth : std::size_t{attributes.lineWidth} * (kind.bits > 8 ? 2 : 1);
    const std::size_t linesPerCall = std::max<std::size_t>(1, kBytesPerCall / lineBytes);
    std::vector<unsigned char> buffer(linesPerCall * lineBytes);
    for (int pass = 0; pass < passes; ++pass) {
        for (;;) {
            std::memset(buffer.data(), kPoison, buffer.size());
            QuillonImageRequestBlock request;
            std::memset(&request, 0, sizeof request);
            request.outputBuffer = buffer.data();
            request.linesRequested = static_cast<std::int32_t>(linesPerCall);
            vScannerGetImage(&request);
            if (request.header.status != QUILLON_STATUS_LINES_DELIVERED) {
                std::printf("pass %d: status %ld\n", pass + 1, static_cast<long>(request.header.status));
                return request.header.status;
            }
            const std::size_t delivered = static_cast<std::size_t>(request.linesDelivered) * lineBytes;
            for (std::size_t i = delivered; i < buffer.size(); ++i)
                if (buffer[i] != kPoison) {
                    std::printf("pass %d: byte %zu past the %ld lines delivered was written\n", pass + 1, i,
                                static_cast<long>(request.linesDelivered));
                    std::exit(1);
                }
            image.insert(image.end(), buffer.begin(),
                         buffer.begin() + static_cast<std::ptrdiff_t>(delivered));
            if (request.linesLeft == 0) break;
        }
    }
    return QUILLON_STATUS_SUCCESS;
}

}  // namespace

#if defined(SCAN_HOST_BOUNDARY)
// The model of the system's SCSI interface, put in front of the transport before it starts.
void installBoundary();
#endif

int main(int argc, char** argv) {
#if defined(SCAN_HOST_BOUNDARY)
    installBoundary();
#endif
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s KIND OUT [STATUS]\n", argv[0]);
        return 2;
    }
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds)
        if (std::strcmp(k.name, argv[1]) == 0) kind = &k;
    if (kind == nullptr) {
        std::fprintf(stderr, "unknown kind %s\n", argv[1]);
        return 2;
    }
    std::vector<unsigned char> image;
    if (argc > 3) {
        const long expected = std::strtol(argv[3], nullptr, 10);
        const long first = scan(*kind, image);
        if (first != expected) {
            std::printf("first scan: status %ld, expected %ld\n", first, expected);
            return 1;
        }
        if (std::strcmp(argv[2], "-") == 0) return 0;
        image.clear();
    }
    const long status = scan(*kind, image);
    if (status != QUILLON_STATUS_SUCCESS) return 1;
    FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr || std::fwrite(image.data(), 1, image.size(), out) != image.size() ||
        std::fclose(out) != 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%s: %zu bytes\n", kind->name, image.size());
    return 0;
}
