// The one seam between the library (and its projection) and the operating system, one source per platform:
// os_windows.cpp and os_posix.cpp. Two things beside it call the system: the module's start-up (src/module/:
// the entry point and the stack cookie's seeding), which runs before anything of the library, and the inline
// members of the exception types (winrt/projection_system.h, for winrt/errors.h: message() and the
// destructor), which run in the host's code. Nothing else in the library or the projection does.
//
//   modules        load_module, find_proc, free_module: the platform's modules, found by name
//   running once   run_once: a function run once per process, on the platform's own primitive
//   the call frame frame_lock, frame_unlock, frame_wait, frame_wake: the module's one lock, and the places
//                  first callers wait in; current_thread: who is calling
//   unwinding      run_unwinding: a clean-up that runs on every unwind, a structured exception's included
//
// Everything here is constant-initialised: nothing is made when the module loads, or at first use (but for a
// wait place's event on Windows, made on its first wait).
//
// What the library caches or runs once, and what happens after a failure:
//
//   what                                  where                     after a failure
//   each export's remembered answer       CallFrame.h (remembered)  nothing is remembered; the next call
//                                                                   evaluates again
//   combase and its entry points,         combase.cpp (run_once)    each looked up once per process, however
//   oleaut32 and its SysFreeString                                  it went: a module that appears later is
//                                                                   never found
//   each class's statics                  activation.h (cache slot) only an agile factory is cached; any
//                                                                   other, and every failure, leaves the slot
//                                                                   empty, so the next call activates again
#pragma once

#include <cstdint>
#include <string_view>

namespace os {

// ---------------------------------------------------------------------------------------------------------
// Modules
//
// A module is named without its extension ("combase", "Windows.Devices.Haptics"); the seam adds ".dll" on
// Windows and ".so" elsewhere. Where a module is looked for:
//   - Windows: the default DLL directories (LOAD_LIBRARY_SEARCH_DEFAULT_DIRS: the application's folder, the
//     system folder and folders the application added), which never include the current directory;
//   - elsewhere: only the folder this library was loaded from, by full path, so that neither the current
//     directory nor any search path (an empty LD_LIBRARY_PATH entry means the current directory) is used.

using module_handle = void*;
using proc_address = void (*)();

// Null when the module cannot be found or loaded, or the name could reach outside those folders.
module_handle load_module(std::u16string_view name) noexcept;

// Null when the module has no such entry point.
proc_address find_proc(module_handle module, char const* name) noexcept;

void free_module(module_handle module) noexcept;

// ---------------------------------------------------------------------------------------------------------
// Running once

// Zero-initialised storage of the platform's once primitive: INIT_ONCE on Windows (one pointer; its static
// initialiser is null), pthread_once_t elsewhere (an int; PTHREAD_ONCE_INIT is 0).
#if defined(_WIN32)
using once_flag = void*;
#else
using once_flag = int;
#endif

// Runs init() exactly once per process, however many threads get here together; the others return once it
// has run, and see everything it wrote.
void run_once(once_flag& flag, void (*init)()) noexcept;

// ---------------------------------------------------------------------------------------------------------
// The call frame's lock and waits: one lock for the whole module (an SRWLOCK on Windows, a pthread mutex
// elsewhere), on a cache line of its own, and a wait_place for each first caller that waits, which the call
// frame keeps in its table of waiters. A thread waiting in a place keeps nothing of itself in memory of its
// own, so that a thread that ends while it waits (Windows frees a terminated thread's stack) leaves nothing
// behind that points there: on Windows each place waits on an event, a kernel object, made on the place's
// first wait and kept for good (a condition variable, Windows' or Wine's, links its waiters' records on their
// own stacks); elsewhere the places share one pthread condition.

struct wait_place {
    void* event; // Windows: the place's event, or null before its first wait
};

void frame_lock() noexcept;
void frame_unlock() noexcept;
// Releases the lock until the place is woken, then holds it again; it may also return unwoken. Without a
// place (null), or where the system has no event to give it, it waits a moment instead. The caller holds the
// lock.
void frame_wait(wait_place* place) noexcept;
// Wakes the thread that waits in the place, or that is about to. The caller holds the lock.
void frame_wake(wait_place& place) noexcept;

// The calling thread, as a number no other living thread has.
std::uintptr_t current_thread() noexcept;

// ---------------------------------------------------------------------------------------------------------
// Unwinding

// Runs body(context). If body leaves by unwinding instead of returning, on_unwind(context) runs on the way out
// and the unwind goes on: for a C++ exception, and on Windows also for a structured exception (RaiseException,
// an access violation) that a handler further up takes, which C++ clean-ups do not see.
void run_unwinding(void (*body)(void* context), void (*on_unwind)(void* context), void* context);

} // namespace os
