// Each path's loops, declared with the loop types of sample_loops.h, so that no path's
// signature can drift. A loop a path lacks is the one of the path below it.
#pragma once

#include "samples/sample_loops.h"

namespace quillon::host {

namespace plain {
Interleave interleave8, interleave16;
Scale scale16;
Swap swap16;
Difference difference, difference16;
FilterRow filterRow;
}  // namespace plain

namespace sse2 {
Scale scale16;
Swap swap16;
Difference difference, difference16;
FilterRow filterRow;
}  // namespace sse2

namespace ssse3 {
Interleave interleave8, interleave16;
Swap swap16;
}  // namespace ssse3

namespace avx2 {
Interleave interleave8, interleave16;
Scale scale16;
Swap swap16;
FilterRow filterRow;
}  // namespace avx2

}  // namespace quillon::host
