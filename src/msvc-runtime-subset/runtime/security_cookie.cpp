// The stack cookie of /GS, as MSVC's static runtime supplies it: the value functions keep on their stack and
// check before they return, the check, and the initialisation. Compiled without /GS itself.

#include "cookie_seed.h"

#include <cstdint>

extern "C" {

// A loader that finds this variable through the module's load configuration puts a random value here
// before the entry point runs; __security_init_cookie makes one where none did.
std::uintptr_t __security_cookie = module_start::kUnseededCookie;
std::uintptr_t __security_cookie_complement = ~module_start::kUnseededCookie;

// The seeding is the module start-up's (src/module/cookie_seed.h), as the GNU ABI's guard's is.
void __security_init_cookie() {
    if (module_start::needs_seeding(__security_cookie)) {
        __security_cookie = module_start::fresh_cookie();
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
