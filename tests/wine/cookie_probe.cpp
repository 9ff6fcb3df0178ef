// A module whose stack cookie the tests read at its entry point and after it, built twice, each with this
// entry point in place of the runtime's (wine/windows-hosts.cmake):
//   cookie-probe-loader.dll   its load configuration names the cookie, and the entry point leaves it alone:
//                             what it sees at entry is what the loader made of it;
//   cookie-probe-runtime.dll  no load configuration, and the entry point has the runtime seed the cookie
//                             (COOKIE_PROBE_SEEDS), as the library's entry point does where the loader did not.

#include <windows.h>

#include <cstdint>

extern "C" {
#if defined(_MSC_VER)
extern std::uintptr_t __security_cookie;
void __security_init_cookie();
#define COOKIE_PROBE_COOKIE __security_cookie
#define COOKIE_PROBE_SEED __security_init_cookie
#else
extern std::uintptr_t __stack_chk_guard;
void platformhelpers_seed_stack_guard();
#define COOKIE_PROBE_COOKIE __stack_chk_guard
#define COOKIE_PROBE_SEED platformhelpers_seed_stack_guard
#endif
}

namespace {

std::uintptr_t g_at_entry;
std::uintptr_t g_after_entry;

} // namespace

extern "C" BOOL WINAPI CookieProbeEntry(HINSTANCE, DWORD const reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_at_entry = COOKIE_PROBE_COOKIE;
#if defined(COOKIE_PROBE_SEEDS)
        COOKIE_PROBE_SEED();
#endif
        g_after_entry = COOKIE_PROBE_COOKIE;
    }
    return TRUE;
}

extern "C" __declspec(dllexport) std::uintptr_t CookieAtEntry() {
    return g_at_entry;
}

extern "C" __declspec(dllexport) std::uintptr_t CookieAfterEntry() {
    return g_after_entry;
}
