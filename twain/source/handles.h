// Memory handles: TWAIN containers and images go to the application in them. A 2.x manager
// that gives its memory functions (DAT_ENTRYPOINT) has them used; otherwise, as 1.x
// applications expect, global memory.
#ifndef QUILLON_TWAIN_HANDLES_H
#define QUILLON_TWAIN_HANDLES_H

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "tw_protocol.h"

namespace quillon::twain {

struct ManagerMemory {
    tw::MemAllocateProc allocate = nullptr;
    tw::MemFreeProc free = nullptr;
    tw::MemLockProc lock = nullptr;
    tw::MemUnlockProc unlock = nullptr;
    bool complete() const { return allocate && free && lock && unlock; }
};

inline ManagerMemory& managerMemory() {
    static ManagerMemory memory;
    return memory;
}

// Takes the manager's memory functions when it gives all four; otherwise forgets them.
inline void useManagerMemory(const tw::EntryPoint& e) {
    ManagerMemory m;
    if (e.size >= sizeof(tw::EntryPoint)) m = {e.memAllocate, e.memFree, e.memLock, e.memUnlock};
    managerMemory() = m.complete() ? m : ManagerMemory{};
}

// A zeroed block, or null.
inline HGLOBAL newHandle(size_t bytes) {
    const ManagerMemory& m = managerMemory();
    if (!m.complete()) return GlobalAlloc(GHND, bytes);
    if (bytes > 0xffffffffu) return nullptr;
    HGLOBAL handle = m.allocate(static_cast<tw::UInt32>(bytes));
    if (!handle) return nullptr;
    // The manager's allocator does not promise zeroed memory.
    void* data = m.lock(handle);
    if (!data) {
        m.free(handle);
        return nullptr;
    }
    ZeroMemory(data, bytes);
    m.unlock(handle);
    return handle;
}

inline void freeHandle(HGLOBAL handle) {
    const ManagerMemory& m = managerMemory();
    if (m.complete())
        m.free(handle);
    else
        GlobalFree(handle);
}

// Locks a handle for the life of the object.
class Locked {
public:
    explicit Locked(HANDLE handle) : handle_(handle), data_(handle ? lock(handle) : nullptr) {}
    ~Locked() {
        if (!data_) return;
        const ManagerMemory& m = managerMemory();
        if (m.complete())
            m.unlock(handle_);
        else
            GlobalUnlock(handle_);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    void* get() const { return data_; }
    // The block's size; one the system does not know (a manager's block that is not global
    // memory) is taken as unbounded, and the lengths the application gave are trusted.
    size_t size() const {
        if (!data_) return 0;
        size_t bytes = GlobalSize(handle_);
        return bytes ? bytes : SIZE_MAX;
    }

private:
    static void* lock(HANDLE handle) {
        const ManagerMemory& m = managerMemory();
        return m.complete() ? m.lock(handle) : GlobalLock(handle);
    }
    HANDLE handle_;
    void* data_;
};

}  // namespace quillon::twain

#endif
