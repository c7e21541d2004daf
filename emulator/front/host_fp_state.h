// The host's floating-point control state is its own: the emulator's arithmetic (page
// rendering, settings) runs in the processor's defaults, and every entry point gives the host
// back its x87 environment and MXCSR as they were, flags included.
#pragma once

#include <cstdint>

namespace talvex::front {

class DefaultFloatingPoint {
public:
    DefaultFloatingPoint() {
        // fnstenv also masks every x87 exception, so nothing the host left pending traps here.
        __asm__ volatile("fnstenv %0\n\tstmxcsr %1" : "=m"(hostX87_), "=m"(hostMxcsr_)::"memory");
        const std::uint16_t x87 = 0x037F;    // all masked, 64-bit precision, to nearest
        const std::uint32_t mxcsr = 0x1F80;  // all masked, to nearest, no flush to zero
        __asm__ volatile("fnclex\n\tfldcw %0\n\tldmxcsr %1" ::"m"(x87), "m"(mxcsr) : "memory");
    }
    ~DefaultFloatingPoint() {
        __asm__ volatile("fldenv %0\n\tldmxcsr %1" ::"m"(hostX87_), "m"(hostMxcsr_) : "memory");
    }
    DefaultFloatingPoint(const DefaultFloatingPoint&) = delete;
    DefaultFloatingPoint& operator=(const DefaultFloatingPoint&) = delete;

private:
    std::uint8_t hostX87_[28];
    std::uint32_t hostMxcsr_;
};

}  // namespace talvex::front
