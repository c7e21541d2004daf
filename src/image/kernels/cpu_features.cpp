#include "image/kernels/kernel_paths.h"

namespace quillon::kernels {

namespace {

bool detectSse2() {
#if defined(__SSE2__)
    return true;  // the whole build already assumes it
#elif QUILLON_HAVE_SSE2_PATH
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
#else
    return false;
#endif
}

}  // namespace

bool sse2Available() {
    static const bool available = detectSse2();
    return available;
}

}  // namespace quillon::kernels
