// Linked into every test program of the driver: the scan buffers the library obtains start
// as 0xA5 rather than as whatever malloc hands out (often zero), so a test that reads a byte
// no scan wrote sees a value no page gives instead of passing on zero.
#include "platform/global_memory.h"

namespace {
const bool poisoned = (quillon::platform::poisonAllocations(0xA5), true);
}  // namespace
