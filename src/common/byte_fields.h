// Little-endian fields at fixed offsets of host blocks and device lists, and the
// big-endian counts that travel in command bytes. Every block access goes through these,
// so no code depends on the host's struct packing or on alignment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillon {

inline std::uint8_t getU8(const void* base, std::size_t offset) {
    return static_cast<const std::uint8_t*>(base)[offset];
}

inline void putU8(void* base, std::size_t offset, std::uint8_t value) {
    static_cast<std::uint8_t*>(base)[offset] = value;
}

inline std::uint16_t getLE16(const void* base, std::size_t offset) {
    const auto* p = static_cast<const std::uint8_t*>(base) + offset;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline void putLE16(void* base, std::size_t offset, std::uint16_t value) {
    auto* p = static_cast<std::uint8_t*>(base) + offset;
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

inline std::uint32_t getLE32(const void* base, std::size_t offset) {
    const auto* p = static_cast<const std::uint8_t*>(base) + offset;
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void putLE32(void* base, std::size_t offset, std::uint32_t value) {
    auto* p = static_cast<std::uint8_t*>(base) + offset;
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
    p[2] = static_cast<std::uint8_t>(value >> 16);
    p[3] = static_cast<std::uint8_t>(value >> 24);
}

inline std::int32_t getLEI32(const void* base, std::size_t offset) {
    return static_cast<std::int32_t>(getLE32(base, offset));
}

inline void putLEI32(void* base, std::size_t offset, std::int32_t value) {
    putLE32(base, offset, static_cast<std::uint32_t>(value));
}

// Blocks carry 32-bit pointers; the library runs only as a 32-bit module.
static_assert(sizeof(void*) == 4, "the host blocks carry 32-bit pointers");

inline void* getPointer(const void* base, std::size_t offset) {
    std::uintptr_t raw = getLE32(base, offset);
    return reinterpret_cast<void*>(raw);
}

inline void putPointer(void* base, std::size_t offset, const void* pointer) {
    putLE32(base, offset, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer)));
}

inline std::uint16_t getBE16(const void* base, std::size_t offset) {
    const auto* p = static_cast<const std::uint8_t*>(base) + offset;
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

inline void putBE16(void* base, std::size_t offset, std::uint16_t value) {
    auto* p = static_cast<std::uint8_t*>(base) + offset;
    p[0] = static_cast<std::uint8_t>(value >> 8);
    p[1] = static_cast<std::uint8_t>(value);
}

}  // namespace quillon
