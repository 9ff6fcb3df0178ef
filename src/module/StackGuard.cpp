// The stack protector's guard and its check in the GNU ABI, the module's own: what libssp would supply, whose
// entry point seeds its guard through CryptAcquireContext and so loads the cryptography DLLs and user32
// with every module that imports it. The MSVC ABI has the same pieces as /GS's cookie (__security_cookie).
//
// The guard is the module's security cookie: the load configuration (LoadConfig.cpp) names it, so the loader
// puts a random value in it before the entry point runs, as it does for /GS. The entry point seeds it itself
// where a loader did not. A failed check ends the process at once, as /GS's does: __fastfail with
// FAST_FAIL_STACK_COOKIE_CHECK_FAILURE, which raises no exception that could run code of a stack frame the
// overrun wrote into (STATUS_STACK_BUFFER_OVERRUN, 0xC0000409).

#include "cookie_seed.h"

#include <windows.h>

#include <cstdint>

extern "C" {

std::uintptr_t __stack_chk_guard = module_start::kUnseededCookie;

[[noreturn]] void __stack_chk_fail() {
    asm volatile("int $0x29" : : "c"(2)); // __fastfail(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE)
    __builtin_unreachable();
}

// Called by the entry point before anything else runs. It changes the guard, so it must not carry it.
__attribute__((no_stack_protector)) void platformhelpers_seed_stack_guard() {
    if (module_start::needs_seeding(__stack_chk_guard)) {
        __stack_chk_guard = module_start::fresh_cookie(); // else the loader did
    }
}

} // extern "C"
