// The stack cookie of /GS, as MSVC's static runtime supplies it: the value functions keep on their stack and
// check before they return, the check, and the initialisation. Compiled without /GS itself.

#include <windows.h>

#include <cstdint>

namespace {

constexpr std::uintptr_t kDefaultCookie = 0x00002B992DDFA232ull;

} // namespace

extern "C" {

// A loader that finds this variable through the module's load configuration puts a random value here
// before the entry point runs; __security_init_cookie makes one where none did.
std::uintptr_t __security_cookie = kDefaultCookie;
std::uintptr_t __security_cookie_complement = ~kDefaultCookie;

void __security_init_cookie() {
    if (__security_cookie == kDefaultCookie || __security_cookie == 0) {
        FILETIME time{};
        GetSystemTimeAsFileTime(&time);
        LARGE_INTEGER counter{};
        QueryPerformanceCounter(&counter);
        std::uintptr_t cookie = (static_cast<std::uintptr_t>(time.dwHighDateTime) << 32) ^ time.dwLowDateTime;
        cookie ^= GetCurrentThreadId();
        cookie ^= static_cast<std::uintptr_t>(GetCurrentProcessId()) << 16;
        cookie ^= static_cast<std::uintptr_t>(counter.QuadPart) << 32 ^ static_cast<std::uintptr_t>(counter.QuadPart);
        cookie ^= reinterpret_cast<std::uintptr_t>(&cookie);
        cookie &= 0x0000FFFFFFFFFFFFull; // the top 16 bits stay clear, as MSVC's do
        if (cookie == kDefaultCookie) {
            ++cookie;
        }
        __security_cookie = cookie;
    }
    __security_cookie_complement = ~__security_cookie;
}

} // extern "C"

// The check, in assembly: it is called in epilogues, after the return value is in place, so it touches
// nothing but what the calling convention lets it (on x64 the flags; on ARM64 x16, x17 and the flags). A
// mismatch ends the process at once (__fastfail with FAST_FAIL_STACK_COOKIE_CHECK_FAILURE:
// STATUS_STACK_BUFFER_OVERRUN).
#if defined(__aarch64__) || defined(_M_ARM64)

// ARM64: the value to check arrives in x0.
asm(R"(
    .text
    .globl __security_check_cookie
    .p2align 2
__security_check_cookie:
    adrp x16, __security_cookie
    ldr x16, [x16, :lo12:__security_cookie]
    cmp x0, x16
    b.ne 1f
    ret
1:
    mov x0, #2
    brk #0xf003
)");

#else

// x64: the value to check arrives in rcx.
asm(R"(
    .text
    .globl __security_check_cookie
    .p2align 4
__security_check_cookie:
    cmpq __security_cookie(%rip), %rcx
    jne 1f
    retq
1:
    movl $2, %ecx
    int $0x29
)");

#endif
