// The seam to the operating system on POSIX (os.h): dlopen by full path, pthreads.

#include "os/os.h"

#include <dlfcn.h>
#include <limits.h>
#include <pthread.h>
#include <time.h>

#include <cstddef>
#include <cstring>

namespace os {

// ---------------------------------------------------------------------------------------------------------
// Modules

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

// ---------------------------------------------------------------------------------------------------------
// Running once

void run_once(once_flag& flag, void (*const init)()) noexcept {
    static_assert(sizeof(once_flag) == sizeof(pthread_once_t) && PTHREAD_ONCE_INIT == 0);
    pthread_once(reinterpret_cast<pthread_once_t*>(&flag), init);
}

// ---------------------------------------------------------------------------------------------------------
// The call frame's lock and waits

namespace {

// A cache line of its own: taking the lock writes it, and the remembered answers that fast paths read must
// not share a line with it. Never destroyed: the module runs no clean-up of its own.
struct alignas(64) frame_primitives {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
};
constinit frame_primitives g_frame;

} // namespace

void frame_lock() noexcept {
    pthread_mutex_lock(&g_frame.lock);
}

void frame_unlock() noexcept {
    pthread_mutex_unlock(&g_frame.lock);
}

void frame_wait(wait_place* const place) noexcept {
    if (place) {
        pthread_cond_wait(&g_frame.changed, &g_frame.lock);
        return;
    }
    timespec moment{};
    clock_gettime(CLOCK_REALTIME, &moment);
    moment.tv_nsec += 1000000;
    if (moment.tv_nsec >= 1000000000) {
        moment.tv_nsec -= 1000000000;
        ++moment.tv_sec;
    }
    pthread_cond_timedwait(&g_frame.changed, &g_frame.lock, &moment);
}

void frame_wake(wait_place&) noexcept {
    pthread_cond_broadcast(&g_frame.changed);
}

std::uintptr_t current_thread() noexcept {
    return static_cast<std::uintptr_t>(pthread_self());
}

// ---------------------------------------------------------------------------------------------------------
// Unwinding

// Here every unwind is a C++ one (an exception, or a thread's cancellation), and runs destructors.
void run_unwinding(void (*const body)(void*), void (*const on_unwind)(void*), void* const context) {
    struct unwind_guard {
        void (*on_unwind)(void*);
        void* context;
        bool returned = false;
        ~unwind_guard() {
            if (!returned) {
                on_unwind(context);
            }
        }
    } guard{on_unwind, context};
    body(context);
    guard.returned = true;
}

} // namespace os
