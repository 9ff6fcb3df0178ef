// The floor and the alternatives, built with the library's toolchain and flags, and placed as the exports
// are: each on a 32-byte boundary.
#include "floor.h"

#include "export_names.h"

#if defined(__GNUC__) || defined(__clang__)
#define BENCH_FLOOR_PLACED __attribute__((aligned(32)))
#else
#define BENCH_FLOOR_PLACED
#endif

// Not in an anonymous namespace: a value other code could change, so every call loads it.
std::uint16_t g_floor_value = exports::windows11::kBrushContinuous;

BENCH_FLOOR_PLACED std::uint16_t FloorValue() {
    return g_floor_value;
}

#if !defined(BENCH_FLOOR_WINDOWS_PRIMITIVES)

#include <mutex>

namespace {
std::once_flag g_once;
std::uint16_t g_once_value = 0;
std::mutex g_mutex;
bool g_mutex_ready = false;
std::uint16_t g_mutex_value = 0;
} // namespace

std::uint16_t CallOnceValue() {
    std::call_once(g_once, [] { g_once_value = g_floor_value; });
    return g_once_value;
}

std::uint16_t MutexValue() {
    std::lock_guard lock(g_mutex);
    if (!g_mutex_ready) {
        g_mutex_value = g_floor_value;
        g_mutex_ready = true;
    }
    return g_mutex_value;
}

#else

// Without a C++ standard library (the MSVC ABI on the MSVC runtime subset, BENCH_FLOOR_WINDOWS_PRIMITIVES):
// the Windows primitives that MSVC's own std::call_once and std::mutex are built on.
#include <windows.h>

namespace {
INIT_ONCE g_once = INIT_ONCE_STATIC_INIT;
std::uint16_t g_once_value = 0;
SRWLOCK g_mutex = SRWLOCK_INIT;
bool g_mutex_ready = false;
std::uint16_t g_mutex_value = 0;
} // namespace

std::uint16_t CallOnceValue() {
    InitOnceExecuteOnce(
        &g_once,
        [](PINIT_ONCE, PVOID, PVOID*) -> BOOL {
            g_once_value = g_floor_value;
            return TRUE;
        },
        nullptr, nullptr);
    return g_once_value;
}

std::uint16_t MutexValue() {
    AcquireSRWLockExclusive(&g_mutex);
    if (!g_mutex_ready) {
        g_mutex_value = g_floor_value;
        g_mutex_ready = true;
    }
    std::uint16_t const value = g_mutex_value;
    ReleaseSRWLockExclusive(&g_mutex);
    return value;
}

#endif

#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
#endif
