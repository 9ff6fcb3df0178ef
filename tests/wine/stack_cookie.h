// The stack cookie of a loaded module, as its load configuration names it, for tests that check where it
// came from.
#pragma once

#include <windows.h>

#include <stdio.h>

namespace stack_cookie {

// The value a cookie holds until a loader or a runtime seeds it.
constexpr unsigned long long kUnseeded = 0x00002B992DDFA232ull;

// The stack cookie the load configuration of the loaded module `file` names, or 0 if it names none.
inline unsigned long long Of(wchar_t const* const file) {
    auto* const base = reinterpret_cast<unsigned char*>(GetModuleHandleW(file));
    if (!base) {
        return 0;
    }
    auto const* const dos = reinterpret_cast<IMAGE_DOS_HEADER const*>(base);
    auto const* const nt = reinterpret_cast<IMAGE_NT_HEADERS64 const*>(base + dos->e_lfanew);
    IMAGE_DATA_DIRECTORY const& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG];
    if (!entry.VirtualAddress) {
        return 0;
    }
    auto const* const config = reinterpret_cast<IMAGE_LOAD_CONFIG_DIRECTORY64 const*>(base + entry.VirtualAddress);
    return config->SecurityCookie ? *reinterpret_cast<unsigned long long const*>(config->SecurityCookie) : 0;
}

// What a process saw: the library's cookie, and what the two probe modules (cookie_probe.cpp) saw at their
// entry points and after them.
struct Seen {
    unsigned long long library, loader_at_entry, runtime_at_entry, runtime_after_entry;
};

// Loads the probes and prints what this process sees, as ReadSeen reads it.
inline void PrintSeen() {
    using Probe = unsigned long long (*)();
    HMODULE const by_loader = LoadLibraryW(L"cookie-probe-loader.dll");
    HMODULE const by_runtime = LoadLibraryW(L"cookie-probe-runtime.dll");
    auto const probe = [](HMODULE const module, char const* const name) {
        return module ? reinterpret_cast<Probe>(reinterpret_cast<void*>(GetProcAddress(module, name)))() : 0;
    };
    printf("%llx %llx %llx %llx\n", Of(L"PlatformHelpers.dll"), probe(by_loader, "CookieAtEntry"),
           probe(by_runtime, "CookieAtEntry"), probe(by_runtime, "CookieAfterEntry"));
}

inline bool ReadSeen(char const* const printed, Seen* const seen) {
    return sscanf(printed, "%llx %llx %llx %llx", &seen->library, &seen->loader_at_entry, &seen->runtime_at_entry,
                  &seen->runtime_after_entry) == 4;
}

// How many processes a check of randomness compares. Wine seeds its loader's generator with the tick count
// and the process id, so two processes started one after the other now and then draw the same cookie; three
// drawing the same one is no randomness at all.
constexpr int kProcesses = 3;

// Whether one of the cookies differs among the processes.
inline bool Differs(Seen const (&seen)[kProcesses], unsigned long long Seen::*const cookie) {
    for (Seen const& other : seen) {
        if (other.*cookie != seen[0].*cookie) {
            return true;
        }
    }
    return false;
}

// Whether every process had the cookie seeded: neither the unseeded value nor 0.
inline bool Seeded(Seen const (&seen)[kProcesses], unsigned long long Seen::*const cookie) {
    for (Seen const& each : seen) {
        if (each.*cookie == kUnseeded || each.*cookie == 0) {
            return false;
        }
    }
    return true;
}

} // namespace stack_cookie
