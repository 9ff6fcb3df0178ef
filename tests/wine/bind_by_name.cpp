// A host that binds every export by its decorated name, as a host without the import library does, and
// prints the answers. It also tells whether the haptics class module beside it was ever loaded.

#include "export_names.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>

int main() {
    HMODULE const library = LoadLibraryExW(L"PlatformHelpers.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!library) {
        std::printf("PlatformHelpers.dll did not load: error %lu\n", GetLastError());
        return 1;
    }
    for (auto const& entry : exports::kNames) {
        auto const function = GetProcAddress(library, entry.msvc_name);
        if (!function) {
            std::printf("%s is not exported by its decorated name\n", entry.name);
            return 1;
        }
        if (entry.site == exports::kNames[0].site) { // IsRunningWin11 answers a truth value
            std::printf("%s %s\n", entry.name, reinterpret_cast<bool (*)()>(function)() ? "true" : "false");
        } else {
            std::printf("%s %u\n", entry.name, static_cast<unsigned>(reinterpret_cast<std::uint16_t (*)()>(function)()));
        }
    }
    std::printf("haptics module loaded: %s\n", GetModuleHandleW(L"Windows.Devices.Haptics.dll") ? "yes" : "no");
    return 0;
}
