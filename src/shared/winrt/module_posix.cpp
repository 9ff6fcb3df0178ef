#include "winrt/module.h"

#include <dlfcn.h>

#include <cstddef>

namespace winrt::impl::os {

module_handle load_module(std::u16string_view const name) noexcept {
    // Module names here are class-name prefixes and "combase": short and ASCII. Anything else, or a name
    // that could reach outside the search path, names no module.
    char file[256];
    if (name.empty() || name.size() + sizeof(".so") > sizeof(file)) {
        return nullptr;
    }
    std::size_t length = 0;
    for (char16_t const unit : name) {
        if (unit == 0 || unit > 0x7F || unit == u'/') {
            return nullptr;
        }
        file[length++] = static_cast<char>(unit);
    }
    for (char const unit : ".so") {
        file[length++] = unit; // includes the terminating zero
    }
    return dlopen(file, RTLD_NOW | RTLD_LOCAL);
}

proc_address find_proc(module_handle const module, char const* const name) noexcept {
    return reinterpret_cast<proc_address>(dlsym(module, name));
}

void free_module(module_handle const module) noexcept {
    dlclose(module);
}

} // namespace winrt::impl::os
