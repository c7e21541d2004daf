// The builds of each kernel: plain C++ for any 32-bit x86, SSE2, and SSSE3 (its byte shuffle
// spreads a line with irregular inserts). The public kernels take the best one the processor
// runs, checked once per process; tests call every path directly.
#pragma once

#include <cstdint>

#include "kernels/blend_kernel.h"
#include "kernels/widen_kernel.h"

#if defined(__i386__) || defined(__x86_64__)
#define QUILLON_HAVE_SSE2_PATH 1
#define QUILLON_SSE2 __attribute__((target("sse2")))
#define QUILLON_SSSE3 __attribute__((target("ssse3")))
#else
#define QUILLON_HAVE_SSE2_PATH 0
#define QUILLON_SSE2
#define QUILLON_SSSE3
#endif

namespace quillon::kernels {

// True when the SSE2 path was built and the processor runs it; checked once.
bool sse2Available();
bool ssse3Available();  // implies SSE2

namespace plain {
void widenSamples8(std::uint8_t* output, const std::uint8_t* input, std::uint16_t inputSamples,
                   std::uint16_t outputSamples, WidenState& state);
void widenSamples16(std::uint8_t* output, const std::uint8_t* input, std::uint16_t inputSamples,
                    std::uint16_t outputSamples, WidenState& state);
void blendGroup8(std::uint8_t* group, const std::uint8_t* previous, const std::uint8_t* current,
                 std::uint16_t lineBytes, std::uint16_t d);
void blendGroup16(std::uint8_t* group, const std::uint8_t* previous, const std::uint8_t* current,
                  std::uint16_t lineBytes, std::uint16_t d);
void ditherPack(std::uint8_t* output, const std::uint8_t* input, std::int32_t pixelCount,
                const std::uint8_t* patternRow, std::uint16_t patternSize);
void thresholdPack(std::uint8_t* output, const std::uint8_t* input, std::int32_t pixelCount,
                   const std::uint8_t* table);
}  // namespace plain

// Callable only when sse2Available(); cases without a vector loop go to the plain path.
namespace sse2 {
void widenSamples8(std::uint8_t* output, const std::uint8_t* input, std::uint16_t inputSamples,
                   std::uint16_t outputSamples, WidenState& state);
void widenSamples16(std::uint8_t* output, const std::uint8_t* input, std::uint16_t inputSamples,
                    std::uint16_t outputSamples, WidenState& state);
void blendGroup8(std::uint8_t* group, const std::uint8_t* previous, const std::uint8_t* current,
                 std::uint16_t lineBytes, std::uint16_t d);
void blendGroup16(std::uint8_t* group, const std::uint8_t* previous, const std::uint8_t* current,
                  std::uint16_t lineBytes, std::uint16_t d);
void ditherPack(std::uint8_t* output, const std::uint8_t* input, std::int32_t pixelCount,
                const std::uint8_t* patternRow, std::uint16_t patternSize);
void thresholdPack(std::uint8_t* output, const std::uint8_t* input, std::int32_t pixelCount,
                   const std::uint8_t* table);
}  // namespace sse2

// Callable only when ssse3Available(); cases without an SSSE3 loop go to the SSE2 path.
namespace ssse3 {
void widenSamples8(std::uint8_t* output, const std::uint8_t* input, std::uint16_t inputSamples,
                   std::uint16_t outputSamples, WidenState& state);
void widenSamples16(std::uint8_t* output, const std::uint8_t* input, std::uint16_t inputSamples,
                    std::uint16_t outputSamples, WidenState& state);
void ditherPack(std::uint8_t* output, const std::uint8_t* input, std::int32_t pixelCount,
                const std::uint8_t* patternRow, std::uint16_t patternSize);
void thresholdPack(std::uint8_t* output, const std::uint8_t* input, std::int32_t pixelCount,
                   const std::uint8_t* table);
}  // namespace ssse3

// Which path the public kernels take.
enum class KernelPath { plain, sse2, ssse3 };
KernelPath chosenPath();

// The variant of a kernel for the path this processor takes; a kernel without an SSSE3
// loop passes none and runs its SSE2 one there.
template <typename Kernel>
Kernel pathVariant(Kernel plainKernel, Kernel sse2Kernel, Kernel ssse3Kernel = nullptr) {
    switch (chosenPath()) {
        case KernelPath::ssse3:
            if (ssse3Kernel != nullptr) return ssse3Kernel;
            return sse2Kernel;
        case KernelPath::sse2:
            return sse2Kernel;
        case KernelPath::plain:
            break;
    }
    return plainKernel;
}

}  // namespace quillon::kernels
