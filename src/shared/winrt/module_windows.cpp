#include "winrt/module.h"

#include <windows.h>

#include <cstddef>

namespace winrt::impl::os {

module_handle load_module(std::u16string_view const name) noexcept {
    // Module names here are class-name prefixes and "combase": short and ASCII. A name holding a path
    // separator could leave the default directories, so it names no module.
    wchar_t file[256];
    if (name.empty() || name.size() + sizeof(".dll") > sizeof(file) / sizeof(file[0])) {
        return nullptr;
    }
    std::size_t length = 0;
    for (char16_t const unit : name) {
        if (unit == 0 || unit == u'/' || unit == u'\\' || unit == u':') {
            return nullptr;
        }
        file[length++] = static_cast<wchar_t>(unit);
    }
    for (wchar_t const unit : L".dll") {
        file[length++] = unit; // includes the terminating zero
    }
    return LoadLibraryExW(file, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

proc_address find_proc(module_handle const module, char const* const name) noexcept {
    return reinterpret_cast<proc_address>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void free_module(module_handle const module) noexcept {
    FreeLibrary(static_cast<HMODULE>(module));
}

void run_once(once_flag& flag, void (*const init)()) noexcept {
    static_assert(sizeof(once_flag) == sizeof(INIT_ONCE));
    InitOnceExecuteOnce(
        reinterpret_cast<PINIT_ONCE>(&flag),
        [](PINIT_ONCE, PVOID const function, PVOID*) -> BOOL {
            reinterpret_cast<void (*)()>(function)();
            return TRUE;
        },
        reinterpret_cast<PVOID>(init), nullptr);
}

} // namespace winrt::impl::os
