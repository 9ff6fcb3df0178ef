// The call frame's module-wide lock and wait condition, and who the calling thread is: the platform's own
// primitives, all constant-initialised, so nothing is made when the module loads or at first use.
//   Windows: SRWLOCK, CONDITION_VARIABLE, GetCurrentThreadId
//   POSIX:   pthread_mutex_t, pthread_cond_t, pthread_self
// Only the call frame's slow path (CallFrame.cpp) includes this.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace Brivel::PlatformHelpers::detail {

#if defined(_WIN32)

class frame_lock {
public:
    void lock() noexcept { AcquireSRWLockExclusive(&lock_); }
    void unlock() noexcept { ReleaseSRWLockExclusive(&lock_); }
    // Releases the lock until woken, then holds it again.
    void wait() noexcept { SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0); }
    void wake_all() noexcept { WakeAllConditionVariable(&changed_); }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
};

inline std::uintptr_t calling_thread() noexcept {
    return GetCurrentThreadId();
}

#else

class frame_lock {
public:
    void lock() noexcept { pthread_mutex_lock(&lock_); }
    void unlock() noexcept { pthread_mutex_unlock(&lock_); }
    // Releases the lock until woken, then holds it again.
    void wait() noexcept { pthread_cond_wait(&changed_, &lock_); }
    void wake_all() noexcept { pthread_cond_broadcast(&changed_); }

private:
    pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed_ = PTHREAD_COND_INITIALIZER;
};

inline std::uintptr_t calling_thread() noexcept {
    return static_cast<std::uintptr_t>(pthread_self());
}

#endif

} // namespace Brivel::PlatformHelpers::detail
