#include "winrt/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <pthread.h>

#include <cstddef>
#include <cstring>

namespace winrt::impl::os {
namespace {

// The folder this library was loaded from, as the loader recorded it when it loaded the library (an absolute
// path, whatever the current directory was or has become since). False if it cannot be told.
bool OwnFolder(char (&folder)[PATH_MAX]) noexcept {
    Dl_info info;
    void* map = nullptr;
    if (!dladdr1(reinterpret_cast<void*>(&load_module), &info, &map, RTLD_DL_LINKMAP) || !map) {
        return false;
    }
    return dlinfo(map, RTLD_DI_ORIGIN, folder) == 0 && folder[0] == '/';
}

} // namespace

module_handle load_module(std::u16string_view const name) noexcept {
    // Module names here are class-name prefixes and "combase": short and ASCII. Anything else, or a name
    // that could reach outside the folder, names no module.
    if (name.empty() || name.size() > NAME_MAX - sizeof(".so")) {
        return nullptr;
    }
    char file[PATH_MAX];
    if (!OwnFolder(file)) {
        return nullptr;
    }
    std::size_t length = std::strlen(file);
    if (length + 1 + name.size() + sizeof(".so") > sizeof(file)) {
        return nullptr;
    }
    file[length++] = '/';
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

void run_once(once_flag& flag, void (*const init)()) noexcept {
    static_assert(sizeof(once_flag) == sizeof(pthread_once_t) && PTHREAD_ONCE_INIT == 0);
    pthread_once(reinterpret_cast<pthread_once_t*>(&flag), init);
}

} // namespace winrt::impl::os
