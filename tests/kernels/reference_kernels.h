// Plain references of the image kernels, written straight from their formulas: the oracle
// that the production kernels are compared with, byte for byte. Slow on purpose: one
// division per sample, no shortcuts.
#pragma once

#include <cstdint>
#include <cstring>

#include "kernels/blend_kernel.h"
#include "kernels/widen_kernel.h"

namespace quillon::reference {

// Samples are unsigned, one byte or two bytes low byte first.
inline std::uint32_t loadSample(const std::uint8_t* line, std::uint32_t index, int bytesPerSample) {
    if (bytesPerSample == 1) return line[index];
    return static_cast<std::uint32_t>(line[2 * index]) | static_cast<std::uint32_t>(line[2 * index + 1]) << 8;
}

inline void storeSample(std::uint8_t* line, std::uint32_t index, std::uint32_t value, int bytesPerSample) {
    if (bytesPerSample == 1) {
        line[index] = static_cast<std::uint8_t>(value);
        return;
    }
    line[2 * index] = static_cast<std::uint8_t>(value);
    line[2 * index + 1] = static_cast<std::uint8_t>(value >> 8);
}

// One line: each input sample c is preceded by q inserted samples, q and the carry taken
// from the 16-bit sum excess + carry; only the first outputSamples samples are stored.
inline void widen(std::uint8_t* output, const std::uint8_t* input, std::uint16_t inputSamples,
                  std::uint16_t outputSamples, WidenState& state, int bytesPerSample) {
    if (inputSamples == 0) return;
    std::uint64_t emitted = 0;
    auto emit = [&](std::uint32_t value) {
        if (emitted < outputSamples)
            storeSample(output, static_cast<std::uint32_t>(emitted), value, bytesPerSample);
        ++emitted;
    };
    std::uint32_t p = loadSample(input, 0, bytesPerSample);
    for (std::uint32_t i = 0; i < inputSamples; ++i) {
        const std::uint32_t c = loadSample(input, i, bytesPerSample);
        const std::uint16_t t = static_cast<std::uint16_t>(state.excess + state.carry);
        const std::uint32_t q = t / state.base;
        state.carry = static_cast<std::uint16_t>(t % state.base);
        for (std::uint32_t k = 1; k <= q; ++k) emit((p * (q + 1 - k) + c * k) / (q + 1));
        emit(c);
        p = c;
    }
}

inline std::uint16_t nextBlendCount(BlendState& state, std::uint16_t scannedResolution) {
    const std::uint16_t t = static_cast<std::uint16_t>(state.excess + state.carry);
    state.carry = static_cast<std::uint16_t>(t % scannedResolution);
    return static_cast<std::uint16_t>(t / scannedResolution);
}

// d blended lines, then a copy of the current line; lineBytes / bytesPerSample samples each.
inline void blendGroup(std::uint8_t* group, const std::uint8_t* previous, const std::uint8_t* current,
                       std::uint16_t lineBytes, std::uint16_t d, int bytesPerSample) {
    const std::uint32_t samples = lineBytes / bytesPerSample;
    const std::uint32_t size = static_cast<std::uint32_t>(d) + 1;
    for (std::uint32_t k = 1; k <= d; ++k) {
        std::uint8_t* line = group + (k - 1) * static_cast<std::uint32_t>(lineBytes);
        for (std::uint32_t i = 0; i < samples; ++i) {
            const std::uint32_t p = loadSample(previous, i, bytesPerSample);
            const std::uint32_t c = loadSample(current, i, bytesPerSample);
            storeSample(line, i, (p * (size - k) + c * k) / size, bytesPerSample);
        }
    }
    std::memcpy(group + static_cast<std::uint32_t>(d) * lineBytes, current, lineBytes);
}

// Packing shared by both bi-level routines: one bit per pixel, first pixel in the top bit.
template <typename BitOf>
inline void pack(std::uint8_t* output, std::int32_t pixelCount, BitOf bitOf) {
    std::uint8_t accumulator = 0;
    int bits = 0;
    for (std::int32_t i = 0; i < pixelCount; ++i) {
        if (bitOf(i)) accumulator |= 1;
        bits = (bits + 1) % 8;
        if (bits == 0) {
            *output++ = accumulator;
            accumulator = 0;
        } else {
            accumulator = static_cast<std::uint8_t>(accumulator << 1);
        }
    }
    if (bits != 0) *output = static_cast<std::uint8_t>(accumulator << (7 - bits));
}

// row holds the n entries of this line's pattern row; the column restarts at 0 per line.
inline void ditherPack(std::uint8_t* output, const std::uint8_t* input, std::int32_t pixelCount,
                       const std::uint8_t* row, std::uint16_t patternSize) {
    std::uint32_t column = 0;
    pack(output, pixelCount, [&](std::int32_t i) {
        const std::uint8_t t = row[column++];
        if (column == patternSize) column = 0;
        return t > input[i];
    });
}

inline void thresholdPack(std::uint8_t* output, const std::uint8_t* input, std::int32_t pixelCount,
                          const std::uint8_t* table) {
    pack(output, pixelCount, [&](std::int32_t i) { return table[input[i]] < 128; });
}

}  // namespace quillon::reference
