// The kernels of each instruction set, for the files that define them and for the tables.
// Each file holds one kernel on one path (widen_kernel_sse2.cpp); a path without a loop of
// its own for a case calls the path below it, and the tables take a lower path's kernel where
// a path has none (SSE2's threshold is the plain one). Only kernel_table.cpp chooses.
#pragma once

#include "kernels/kernel_table.h"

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

namespace plain {
WidenKernel widenSamples8, widenSamples16;
BlendKernel blendGroup8, blendGroup16;
DitherKernel ditherPack;
ThresholdKernel thresholdPack;
}  // namespace plain

// Callable only when the processor runs SSE2.
namespace sse2 {
WidenKernel widenSamples8, widenSamples16;
BlendKernel blendGroup8, blendGroup16;
DitherKernel ditherPack;
}  // namespace sse2

// Callable only when the processor runs SSSE3.
namespace ssse3 {
WidenKernel widenSamples8, widenSamples16;
DitherKernel ditherPack;
ThresholdKernel thresholdPack;
}  // namespace ssse3

// Which table kernelTable() gives; read on every call so that the shipped DLL's tests can set
// it (tests/win32/host_caller_state.c finds chosenPath's static by its symbol).
enum class KernelPath { plain, sse2, ssse3 };
KernelPath chosenPath();

}  // namespace quillon::kernels
