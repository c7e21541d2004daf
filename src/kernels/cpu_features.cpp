/*
 * Detects the processor's vector support on the first request and answers later ones from the
 * stored result.
 */
#include "kernels/kernel_paths.h"

namespace quillon::kernels {

namespace {

KernelPath detectPath() {
#if QUILLON_HAVE_SSE2_PATH
    __builtin_cpu_init();
    // Both are required because the SSSE3 dithering hands short lines to the SSE2 one.
    if (__builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse2")) return KernelPath::ssse3;
    if (__builtin_cpu_supports("sse2")) return KernelPath::sse2;
#endif
    return KernelPath::plain;
}

}  // namespace

KernelPath chosenPath() {
    static const KernelPath path = detectPath();
    return path;
}

bool sse2Available() { return chosenPath() != KernelPath::plain; }

bool ssse3Available() { return chosenPath() == KernelPath::ssse3; }

}  // namespace quillon::kernels
