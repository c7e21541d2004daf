/*
 * Asks the processor once which instruction sets it has and hands out one of four constant tables
 * of loops accordingly. The first call of sampleLoops fixes the choice for the process. The
 * per-path functions compare the chosen table's address with the constants, so they rely on
 * references to these very objects, and a copied table would not match.
 */
#include "samples/sample_loops.h"

#include "samples/sample_paths.h"

namespace quillon::host {

namespace {

// One table per instruction set; a path without a loop of its own takes the one below it.
const SampleLoops kSse2 = {"sse2",       plain::interleave8, plain::interleave16, sse2::scale16,
                           sse2::swap16, sse2::difference,   sse2::difference16,  sse2::filterRow};
const SampleLoops kSsse3 = {"ssse3",       ssse3::interleave8, ssse3::interleave16, sse2::scale16,
                            ssse3::swap16, sse2::difference,   sse2::difference16,  sse2::filterRow};
const SampleLoops kAvx2 = {"avx2",       avx2::interleave8, avx2::interleave16, avx2::scale16,
                           avx2::swap16, sse2::difference,  sse2::difference16, avx2::filterRow};

const SampleLoops kPlain = {"plain",       plain::interleave8, plain::interleave16, plain::scale16,
                            plain::swap16, plain::difference,  plain::difference16, plain::filterRow};

const SampleLoops& detect() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return kAvx2;
    // SSE2 is asked for too, since this table mixes SSE2 loops with the SSSE3 ones.
    if (__builtin_cpu_supports("sse2") && __builtin_cpu_supports("ssse3")) return kSsse3;
    if (__builtin_cpu_supports("sse2")) return kSse2;
    return kPlain;
}

}  // namespace

const SampleLoops& sampleLoops() {
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static const SampleLoops& chosen = detect();
    return chosen;
}

const SampleLoops& plainSampleLoops() { return kPlain; }

const SampleLoops* sse2SampleLoops() {
    // A higher choice also yields the lower vector tables: on AVX2 all three are non-null.
    if (&sampleLoops() != &kPlain) return &kSse2;
    return nullptr;
}

const SampleLoops* ssse3SampleLoops() {
    if (&sampleLoops() == &kSsse3 || &sampleLoops() == &kAvx2) return &kSsse3;
    return nullptr;
}

const SampleLoops* avx2SampleLoops() {
    if (&sampleLoops() == &kAvx2) return &kAvx2;
    return nullptr;
}

}  // namespace quillon::host
