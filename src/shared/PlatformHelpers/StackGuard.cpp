// The stack protector's guard and its check in the GNU ABI, the module's own: what libssp would supply, whose
// entry point seeds its guard through CryptAcquireContext and so loads the cryptography DLLs and user32
// with every module that imports it. The MSVC ABI has the same pieces as /GS's cookie (__security_cookie).
//
// The guard is the module's security cookie: the load configuration (LoadConfig.cpp) names it, so the loader
// puts a random value in it before the entry point runs, as it does for /GS. The entry point seeds it itself
// where a loader did not. A failed check ends the process at once, as /GS's does: __fastfail with
// FAST_FAIL_STACK_COOKIE_CHECK_FAILURE, which raises no exception that could run code of a stack frame the
// overrun wrote into (STATUS_STACK_BUFFER_OVERRUN, 0xC0000409).

#include <windows.h>

#include <cstdint>

namespace {

// The value loaders look for: a guard that still holds it was not randomised.
constexpr std::uintptr_t kUnseededGuard = 0x00002B992DDFA232ull;

} // namespace

extern "C" {

std::uintptr_t __stack_chk_guard = kUnseededGuard;

[[noreturn]] void __stack_chk_fail() {
    asm volatile("int $0x29" : : "c"(2)); // __fastfail(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE)
    __builtin_unreachable();
}

// Called by the entry point before anything else runs. It changes the guard, so it must not carry it.
__attribute__((no_stack_protector)) void platformhelpers_seed_stack_guard() {
    if (__stack_chk_guard != kUnseededGuard && __stack_chk_guard != 0) {
        return; // the loader did
    }
    FILETIME time{};
    GetSystemTimeAsFileTime(&time);
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    std::uintptr_t guard = (static_cast<std::uintptr_t>(time.dwHighDateTime) << 32) ^ time.dwLowDateTime;
    guard ^= GetCurrentThreadId();
    guard ^= static_cast<std::uintptr_t>(GetCurrentProcessId()) << 16;
    guard ^= static_cast<std::uintptr_t>(counter.QuadPart) << 32 ^ static_cast<std::uintptr_t>(counter.QuadPart);
    guard ^= reinterpret_cast<std::uintptr_t>(&guard);
    guard &= 0x0000FFFFFFFFFFFFull; // the top 16 bits stay clear, as a loader's do
    __stack_chk_guard = guard == kUnseededGuard ? guard + 1 : guard;
}

} // extern "C"
