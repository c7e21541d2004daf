// The kernels as one table of function pointers per instruction set: plain C++ for any 32-bit
// x86, SSE2, and SSSE3 (its byte shuffle spreads a line with irregular inserts). The library
// calls kernelTable(), the best table the processor runs, picked once per process; tests and
// benchmarks take each table on its own. Every table gives the same bytes.
#pragma once

#include "kernels/binarize_kernel.h"
#include "kernels/blend_kernel.h"
#include "kernels/widen_kernel.h"

namespace quillon::kernels {

struct KernelTable {
    const char* name;
    WidenKernel* widenSamples8;
    WidenKernel* widenSamples16;
    BlendKernel* blendGroup8;
    BlendKernel* blendGroup16;
    DitherKernel* ditherPack;
    ThresholdKernel* thresholdPack;
};

// What this processor runs: SSSE3 where it has it, else SSE2, else plain.
const KernelTable& kernelTable();

// Each table on its own (a path the processor lacks, or that was not built, is null).
const KernelTable& plainKernelTable();
const KernelTable* sse2KernelTable();
const KernelTable* ssse3KernelTable();

}  // namespace quillon::kernels
