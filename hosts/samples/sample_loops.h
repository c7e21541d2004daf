// The hosts' per-row loops: colour interleave, 16-bit scaling, byte order and PNG's filters. Each has a plain
// loop for any 32-bit x86 and a vector one (SSE2, SSSE3 or AVX2) picked once per process; all paths
// give the same bytes. Samples are bytes or unaligned little-endian 16-bit words.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillon::host {

// n pixels of three one-byte channels into R, G, B triplets (3n bytes).
using Interleave = void(std::uint8_t* out, const std::uint8_t* red, const std::uint8_t* green,
                        const std::uint8_t* blue, std::size_t n);
// n samples: little-endian in, little-endian out scaled from `bits` to 16 bits.
using Scale = void(std::uint8_t* out, const std::uint8_t* in, std::size_t n, unsigned bits);
// n 16-bit samples with their two bytes exchanged.
using Swap = void(std::uint8_t* out, const std::uint8_t* in, std::size_t n);
// n bytes of a - b modulo 256 (PNG's "up" filter), or n little-endian 16-bit samples of
// a - b modulo 65536 (TIFF's horizontal predictor on wide samples).
using Difference = void(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::size_t n);
// PNG's filter chosen for a row: of None, Sub, Up, Average and Paeth, the one whose bytes, read
// as signed, have the smallest sum of absolute values (the usual heuristic; the lowest-numbered
// filter on a tie). n bytes of `row` filtered against `above` (the row before it, zeros for
// the first) into `out`, `pixelBytes` (1 to 8) to the pixel; returns the filter (0 to 4).
using FilterRow = unsigned(std::uint8_t* out, const std::uint8_t* row, const std::uint8_t* above,
                           std::size_t n, std::size_t pixelBytes);

struct SampleLoops {
    const char* name;
    Interleave* interleave8;   // one-byte samples
    Interleave* interleave16;  // two-byte samples: n pixels, 6n bytes out
    Scale* scale16;            // bits from 1 to 15; samples are masked to their low `bits` first;
                               // in place too (out == in)
    Swap* swap16;
    Difference* difference;
    Difference* difference16;
    FilterRow* filterRow;
};

// What this processor runs: AVX2 where it has it, else SSSE3, else SSE2, else plain.
const SampleLoops& sampleLoops();

// Each path on its own, for tests and benchmarks (a path the processor lacks is null).
const SampleLoops& plainSampleLoops();
const SampleLoops* sse2SampleLoops();
const SampleLoops* ssse3SampleLoops();
const SampleLoops* avx2SampleLoops();

}  // namespace quillon::host
