// The lock and condition the host layer's threads wait on. On Windows they are the system's slim
// lock and condition variable: the C runtime's thread library waits on a kernel semaphore at
// every wait and wake, a system call each (under wine a round trip to its server), where these
// go to the system only when a thread really has to wait. Elsewhere the standard ones.
#pragma once

#include <mutex>
#if !defined(_WIN32)
#include <condition_variable>
#endif

namespace quillon::host {

#if defined(_WIN32)

class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void lock();
    void unlock();

private:
    friend class CondVar;
    void* lock_ = nullptr;  // an SRWLOCK, one pointer, all zeros when free
};

class CondVar {
public:
    CondVar() = default;
    CondVar(const CondVar&) = delete;
    CondVar& operator=(const CondVar&) = delete;
    template <typename Ready>
    void wait(std::unique_lock<Mutex>& held, Ready ready) {
        while (!ready()) sleep(*held.mutex());
    }
    void notify_one();
    void notify_all();

private:
    void sleep(Mutex& held);
    void* condition_ = nullptr;  // a CONDITION_VARIABLE, one pointer, all zeros when new
};

#else

using Mutex = std::mutex;
using CondVar = std::condition_variable;

#endif

}  // namespace quillon::host
