// Threads for the cases both harnesses compile (case.h): the MSVC-ABI host has no std::thread, std::async
// or std::barrier, so these stand on the system's own threads (Win32's, or POSIX threads).
//
//   threads::Thread<Call> caller(call);  runs call() on a thread of its own, started at once
//   caller.Join("what it does")          its answer; one that has not returned within 30 s fails the case
//                                        by ending the process with a message, rather than never
//   caller.Running(), Threw(), Code()    whether it is still running; whether it threw, and the code of
//                                        the winrt::hresult_error it threw (0 for anything else)
//   threads::Barrier start(count);       start.ArriveAndWait(): returns once `count` threads have arrived
#pragma once

#include <winrt/errors.h>

#include <atomic>
#include <cstdint>

#include <stdio.h>
#include <stdlib.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <time.h>
#endif

namespace threads {

inline void Pause(unsigned const milliseconds) {
#if defined(_WIN32)
    Sleep(milliseconds);
#else
    timespec const pause{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
#endif
}

// Long enough for a started thread to reach the guard it will wait on; the cases hold no timing assertions,
// a thread that arrives late only makes a case weaker, never wrong.
inline void LetThreadsArrive() {
    Pause(100);
}

template <typename Call>
Call& Lvalue();

template <typename Call>
class Thread {
public:
    using Result = decltype(Lvalue<Call>()());

    Thread() = default;
    explicit Thread(Call const& call) : call_(call) { Begin(); }
    Thread(Thread const&) = delete;
    Thread& operator=(Thread const&) = delete;
    ~Thread() {
        if (started_ && !joined_) {
            Join();
        }
    }

    // Starts a default-constructed one.
    void Start(Call const& call) {
        call_ = call;
        Begin();
    }

    Result Join(char const* const what = "a call") {
        bool returned = false;
#if defined(_WIN32)
        returned = WaitForSingleObject(handle_, 30000) == WAIT_OBJECT_0;
        if (returned) {
            CloseHandle(handle_);
        }
#else
        timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += 30;
        returned = pthread_timedjoin_np(handle_, nullptr, &deadline) == 0;
#endif
        if (!returned) {
            fprintf(stderr, "%s never returned: a thread waits on an evaluation that does not end\n", what);
            fflush(stderr);
            fflush(stdout);
            _Exit(1);
        }
        joined_ = true;
        return result_;
    }

    bool Running() const { return !done_.load(std::memory_order_acquire); }
    bool Threw() const { return threw_; }
    std::int32_t Code() const { return code_; }

private:
    void Begin() {
        started_ = true;
#if defined(_WIN32)
        handle_ = CreateThread(nullptr, 0, Entry, this, 0, nullptr);
        bool const created = handle_ != nullptr;
#else
        bool const created = pthread_create(&handle_, nullptr, Entry, this) == 0;
#endif
        if (!created) {
            fprintf(stderr, "a thread could not be started\n");
            fflush(stderr);
            exit(1);
        }
    }

    void Run() {
        try {
            result_ = call_();
        } catch (winrt::hresult_error const& error) {
            threw_ = true;
            code_ = error.code();
        } catch (...) {
            threw_ = true;
        }
        done_.store(true, std::memory_order_release);
    }

#if defined(_WIN32)
    static DWORD WINAPI Entry(void* const self) {
        static_cast<Thread*>(self)->Run();
        return 0;
    }
    HANDLE handle_ = nullptr;
#else
    static void* Entry(void* const self) {
        static_cast<Thread*>(self)->Run();
        return nullptr;
    }
    pthread_t handle_{};
#endif

    Call call_{};
    Result result_{};
    bool threw_ = false;
    std::int32_t code_ = 0;
    bool started_ = false;
    bool joined_ = false;
    std::atomic<bool> done_{false};
};

// Lets `count` threads go together. It polls rather than blocks: std::barrier hung under Wine with
// mingw-w64's libstdc++, and a poll needs nothing of the platform but a pause.
class Barrier {
public:
    explicit Barrier(int const count) : count_(count) {}

    void ArriveAndWait() {
        arrived_.fetch_add(1);
        while (arrived_.load() < count_) {
            Pause(1);
        }
    }

private:
    int const count_;
    std::atomic<int> arrived_{0};
};

} // namespace threads
