// The seam to the operating system on Windows (os.h).

#include "os/os.h"

#include <windows.h>

#include <cstddef>

namespace os {

// ---------------------------------------------------------------------------------------------------------
// Modules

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

// ---------------------------------------------------------------------------------------------------------
// Running once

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

// ---------------------------------------------------------------------------------------------------------
// The call frame's lock and waits

namespace {

// A cache line of its own: taking the lock writes it, and the remembered answers that fast paths read must
// not share a line with it. Never destroyed: the module runs no clean-up of its own.
struct alignas(64) frame_primitives {
    SRWLOCK lock = SRWLOCK_INIT;
};
constinit frame_primitives g_frame;

} // namespace

void frame_lock() noexcept {
    AcquireSRWLockExclusive(&g_frame.lock);
}

void frame_unlock() noexcept {
    ReleaseSRWLockExclusive(&g_frame.lock);
}

void frame_wait(wait_place* const place) noexcept {
    HANDLE event = place ? place->event : nullptr;
    if (place && !event) {
        // Auto-reset: a wake that comes before the wait is kept for it.
        event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        place->event = event;
    }
    frame_unlock();
    if (event) {
        WaitForSingleObject(event, INFINITE);
    } else {
        Sleep(1);
    }
    frame_lock();
}

void frame_wake(wait_place& place) noexcept {
    if (place.event) {
        SetEvent(place.event);
    }
}

std::uintptr_t current_thread() noexcept {
    return GetCurrentThreadId();
}

// ---------------------------------------------------------------------------------------------------------
// Unwinding

// A termination handler runs whenever its stack frame is unwound, whoever raised the exception: a C++ throw (which
// is a structured exception in both ABIs) or RaiseException and hardware faults, for which C++ clean-ups do
// not run (the MSVC ABI's synchronous exception model; libgcc's handler of the GNU ABI). Nothing in this
// function needs a C++ clean-up of its own, as a stack frame with __try may not.
void run_unwinding(void (*const body)(void*), void (*const on_unwind)(void*), void* const context) {
    __try {
        body(context);
    } __finally {
        if (_abnormal_termination()) {
            on_unwind(context);
        }
    }
}

} // namespace os
