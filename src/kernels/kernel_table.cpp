/*
 * Binds the kernels into constant tables and picks one by asking the processor what it supports.
 * The answer is kept by chosenPath(), and the accessors below go by it, so a table with vector
 * kernels is handed out only where they can run.
 */
#include "kernels/kernel_table.h"

#include "kernels/kernel_paths.h"

namespace quillon::kernels {

namespace {

constexpr KernelTable kPlain{"plain",
                             &plain::widenSamples8,
                             &plain::widenSamples16,
                             &plain::blendGroup8,
                             &plain::blendGroup16,
                             &plain::ditherPack,
                             &plain::thresholdPack};

#if QUILLON_HAVE_SSE2_PATH
constexpr KernelTable kSse2{"sse2",
                            &sse2::widenSamples8,
                            &sse2::widenSamples16,
                            &sse2::blendGroup8,
                            &sse2::blendGroup16,
                            &sse2::ditherPack,
                            &plain::thresholdPack};

// Blending has no SSSE3 form, so these two entries borrow the SSE2 kernels.
constexpr KernelTable kSsse3{"ssse3",
                             &ssse3::widenSamples8,
                             &ssse3::widenSamples16,
                             &sse2::blendGroup8,
                             &sse2::blendGroup16,
                             &ssse3::ditherPack,
                             &ssse3::thresholdPack};
#endif

KernelPath detectPath() {
#if QUILLON_HAVE_SSE2_PATH
    // Must precede the queries below: a static constructor may get here before the runtime has
    // filled in the processor data.
    __builtin_cpu_init();
    // Both are required because the SSSE3 table also holds SSE2 kernels.
    if (__builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse2")) return KernelPath::ssse3;
    if (__builtin_cpu_supports("sse2")) return KernelPath::sse2;
#endif
    return KernelPath::plain;
}

}  // namespace

KernelPath chosenPath() {
    // Detection runs on the first call only; concurrent first callers wait for it.
    static const KernelPath path = detectPath();
    return path;
}

const KernelTable& plainKernelTable() { return kPlain; }

const KernelTable* sse2KernelTable() {
#if QUILLON_HAVE_SSE2_PATH
    // An SSSE3 path passes too, since detectPath() grants it only along with SSE2.
    if (chosenPath() != KernelPath::plain) return &kSse2;
#endif
    return nullptr;
}

const KernelTable* ssse3KernelTable() {
#if QUILLON_HAVE_SSE2_PATH
    if (chosenPath() == KernelPath::ssse3) return &kSsse3;
#endif
    return nullptr;
}

const KernelTable& kernelTable() {
    switch (chosenPath()) {
        case KernelPath::ssse3:
            // Not null here: the accessor tests for the same path as this case.
            return *ssse3KernelTable();
        case KernelPath::sse2:
            return *sse2KernelTable();
        case KernelPath::plain:
            break;
    }
    return kPlain;
}

}  // namespace quillon::kernels
