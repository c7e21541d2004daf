/*
 * Works the lock and the condition on Windows by treating each object's one pointer as the
 * system's own type; elsewhere it adds nothing.
 */
#include "platform/thread_sync.h"

#if defined(_WIN32)
#include <windows.h>

namespace quillon::host {

static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*));

void Mutex::lock() { AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&lock_)); }
void Mutex::unlock() { ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&lock_)); }

// Gives the lock up while asleep and holds it again on return. It can wake without a notify, so
// CondVar::wait tests ready() again.
void CondVar::sleep(Mutex& held) {
    SleepConditionVariableSRW(reinterpret_cast<PCONDITION_VARIABLE>(&condition_),
                              reinterpret_cast<PSRWLOCK>(&held.lock_), INFINITE, 0);
}
void CondVar::notify_one() { WakeConditionVariable(reinterpret_cast<PCONDITION_VARIABLE>(&condition_)); }
void CondVar::notify_all() { WakeAllConditionVariable(reinterpret_cast<PCONDITION_VARIABLE>(&condition_)); }

}  // namespace quillon::host
#endif
