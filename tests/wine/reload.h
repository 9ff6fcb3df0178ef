// A copy of the loaded library under a name of its own, loaded, asked everything and unloaded, as a host
// that loads and frees the library at run time does; for the test hosts of both ABIs (no C++ standard
// library).
#pragma once

#include "exports.h"

#include <windows.h>

#include <stdio.h>
#include <wchar.h>

#include <cstdint>

namespace reload {

// A copy of the loaded module `file` in the temporary folder, named after this process; its path in `copy`.
inline bool Copy(wchar_t const* const file, wchar_t (&copy)[MAX_PATH]) {
    wchar_t original[MAX_PATH];
    if (!GetModuleFileNameW(GetModuleHandleW(file), original, MAX_PATH) || !GetTempPathW(MAX_PATH, copy)) {
        return false;
    }
    wchar_t name[64];
    swprintf(name, 64, L"platformhelpers-reloaded-%lu.dll", GetCurrentProcessId());
    wcscat(copy, name);
    return CopyFileW(original, copy, FALSE) != 0;
}

// What one round saw: whether the copy loaded, how many exports answered as on Windows 11, and whether it was
// unloaded when freed.
struct Round {
    bool loaded;
    int answered;
    bool unloaded;
};

// Loads the copy, calls every export by its decorated name, and frees it.
inline Round AskEverything(wchar_t const* const copy) {
    Round round{false, 0, false};
    HMODULE const instance = LoadLibraryW(copy);
    if (!instance) {
        return round;
    }
    round.loaded = true;
    for (exports::Export const& entry : exports::kExports) {
        auto const function = reinterpret_cast<void (*)()>(GetProcAddress(instance, entry.msvc_name));
        if (!function) {
            continue;
        }
        std::uint16_t const answer = &entry == &exports::kIsRunningWin11
                                         ? (reinterpret_cast<bool (*)()>(function)() ? 1 : 0)
                                         : reinterpret_cast<std::uint16_t (*)()>(function)();
        round.answered += answer == (&entry == &exports::kIsRunningWin11 ? 1 : entry.windows11_value) ? 1 : 0;
    }
    FreeLibrary(instance);
    round.unloaded = !GetModuleHandleW(wcsrchr(copy, L'\\') + 1);
    return round;
}

} // namespace reload
