// How a stack cookie that no loader seeded is seeded: the GNU ABI's stack protector guard (StackGuard.cpp) and
// the MSVC ABI's /GS cookie (the MSVC runtime subset's security_cookie.cpp) both take it from here. Loaders
// seed a cookie the module's load configuration names before its entry point runs; this is for where none did.
//
// Inlined into functions that run without a stack cookie of their own (they change it): nothing here may be
// called out of line.
#pragma once

#include <windows.h>

#include <cstdint>

namespace module_start {

// The value a cookie holds until a loader or a runtime seeds it, as loaders look for it.
inline constexpr std::uintptr_t kUnseededCookie = 0x00002B992DDFA232ull;

// Whether the cookie still needs seeding: it holds the unseeded value, or nothing.
inline bool needs_seeding(std::uintptr_t const cookie) {
    return cookie == kUnseededCookie || cookie == 0;
}

// A fresh cookie: the time, the thread and process, the performance counter and a stack address mixed, with the
// top 16 bits clear as a loader's are, and never the unseeded value.
__attribute__((no_stack_protector)) inline std::uintptr_t fresh_cookie() {
    FILETIME time{};
    GetSystemTimeAsFileTime(&time);
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    std::uintptr_t cookie = (static_cast<std::uintptr_t>(time.dwHighDateTime) << 32) ^ time.dwLowDateTime;
    cookie ^= GetCurrentThreadId();
    cookie ^= static_cast<std::uintptr_t>(GetCurrentProcessId()) << 16;
    cookie ^= static_cast<std::uintptr_t>(counter.QuadPart) << 32 ^ static_cast<std::uintptr_t>(counter.QuadPart);
    cookie ^= reinterpret_cast<std::uintptr_t>(&cookie);
    cookie &= 0x0000FFFFFFFFFFFFull;
    return cookie == kUnseededCookie ? cookie + 1 : cookie;
}

} // namespace module_start
