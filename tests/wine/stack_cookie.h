// The stack cookie of a loaded module, as its load configuration names it, for tests that check where it
// came from.
#pragma once

#include <windows.h>

#include <stdio.h>
#include <wchar.h>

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

// The stack cookie of a copy of the loaded module `file` whose load configuration no longer names it, once
// loaded: what the module's own entry point made of it, since no loader seeds a cookie it is not told of.
// (The copy's load configuration names a value of its own instead, the configuration's size, which no loader
// changes.) 0 if the copy could not be made or loaded.
inline unsigned long long SeededByTheEntryPointAlone(wchar_t const* const file) {
    wchar_t original[MAX_PATH];
    if (!GetModuleFileNameW(GetModuleHandleW(file), original, MAX_PATH)) {
        return 0;
    }
    HANDLE const in = CreateFileW(original, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) {
        return 0;
    }
    DWORD const size = GetFileSize(in, nullptr);
    auto* const image = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, size));
    DWORD read = 0;
    bool const got = image && ReadFile(in, image, size, &read, nullptr) && read == size;
    CloseHandle(in);
    unsigned long long cookie = 0;
    if (got) {
        auto* const nt = reinterpret_cast<IMAGE_NT_HEADERS64*>(image + reinterpret_cast<IMAGE_DOS_HEADER*>(image)->e_lfanew);
        DWORD const config_rva = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG].VirtualAddress;
        IMAGE_SECTION_HEADER const* const sections = IMAGE_FIRST_SECTION(nt);
        IMAGE_LOAD_CONFIG_DIRECTORY64* config = nullptr;
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            IMAGE_SECTION_HEADER const& section = sections[i];
            if (config_rva && section.VirtualAddress <= config_rva &&
                config_rva < section.VirtualAddress + section.SizeOfRawData) {
                config = reinterpret_cast<IMAGE_LOAD_CONFIG_DIRECTORY64*>(image + section.PointerToRawData + config_rva -
                                                                         section.VirtualAddress);
            }
        }
        wchar_t copy[MAX_PATH];
        GetTempPathW(MAX_PATH, copy);
        wchar_t name[64];
        swprintf(name, 64, L"platformhelpers-unseeded-%lu.dll", GetCurrentProcessId());
        wcscat(copy, name);
        if (config && config->SecurityCookie) {
            ULONGLONG const cookie_rva = config->SecurityCookie - nt->OptionalHeader.ImageBase;
            config->SecurityCookie = nt->OptionalHeader.ImageBase + config_rva; // relocated as the cookie's was
            HANDLE const out = CreateFileW(copy, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            DWORD written = 0;
            bool const wrote = out != INVALID_HANDLE_VALUE && WriteFile(out, image, size, &written, nullptr) &&
                               written == size;
            if (out != INVALID_HANDLE_VALUE) {
                CloseHandle(out);
            }
            HMODULE const loaded = wrote ? LoadLibraryW(copy) : nullptr;
            if (loaded) {
                cookie = *reinterpret_cast<unsigned long long const*>(reinterpret_cast<unsigned char const*>(loaded) +
                                                                      cookie_rva);
                FreeLibrary(loaded);
            }
            DeleteFileW(copy);
        }
    }
    HeapFree(GetProcessHeap(), 0, image);
    return cookie;
}

// What a process saw: the library's cookie, what the two probe modules (cookie_probe.cpp) saw at their entry
// points and after them, and the cookie of a copy of the library that only its own entry point seeds.
struct Seen {
    unsigned long long library, loader_at_entry, runtime_at_entry, runtime_after_entry, library_entry_point;
};

// Loads the probes and prints what this process sees, as ReadSeen reads it.
inline void PrintSeen() {
    using Probe = unsigned long long (*)();
    HMODULE const by_loader = LoadLibraryW(L"cookie-probe-loader.dll");
    HMODULE const by_runtime = LoadLibraryW(L"cookie-probe-runtime.dll");
    auto const probe = [](HMODULE const module, char const* const name) {
        return module ? reinterpret_cast<Probe>(reinterpret_cast<void*>(GetProcAddress(module, name)))() : 0;
    };
    printf("%llx %llx %llx %llx %llx\n", Of(L"PlatformHelpers.dll"), probe(by_loader, "CookieAtEntry"),
           probe(by_runtime, "CookieAtEntry"), probe(by_runtime, "CookieAfterEntry"),
           SeededByTheEntryPointAlone(L"PlatformHelpers.dll"));
}

inline bool ReadSeen(char const* const printed, Seen* const seen) {
    return sscanf(printed, "%llx %llx %llx %llx %llx", &seen->library, &seen->loader_at_entry,
                  &seen->runtime_at_entry, &seen->runtime_after_entry, &seen->library_entry_point) == 5;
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

// Whether every process had the cookie seeded: neither the unseeded value nor 0, and the top 16 bits clear,
// as loaders and runtimes leave them.
inline bool Seeded(Seen const (&seen)[kProcesses], unsigned long long Seen::*const cookie) {
    for (Seen const& each : seen) {
        if (each.*cookie == kUnseeded || each.*cookie == 0 || (each.*cookie >> 48) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace stack_cookie
