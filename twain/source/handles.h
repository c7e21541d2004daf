// Global memory handles: TWAIN containers and images go to the application in them.
#ifndef QUILLON_TWAIN_HANDLES_H
#define QUILLON_TWAIN_HANDLES_H

#include <windows.h>

#include <cstddef>

namespace quillon::twain {

// A movable, zeroed block, or null.
inline HGLOBAL newHandle(size_t bytes) { return GlobalAlloc(GHND, bytes); }

// Locks a handle for the life of the object.
class Locked {
public:
    explicit Locked(HANDLE handle) : handle_(handle), data_(handle ? GlobalLock(handle) : nullptr) {}
    ~Locked() {
        if (data_) GlobalUnlock(handle_);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    void* get() const { return data_; }
    size_t size() const { return data_ ? GlobalSize(handle_) : 0; }

private:
    HANDLE handle_;
    void* data_;
};

}  // namespace quillon::twain

#endif
