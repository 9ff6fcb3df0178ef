// The one seam between the projection and the operating system: its module loader.
//
// A module is named without its extension ("combase", "Windows.Devices.Haptics"); the seam adds ".dll" on
// Windows and ".so" elsewhere. Where a module is looked for:
//   - Windows: the default DLL directories (LOAD_LIBRARY_SEARCH_DEFAULT_DIRS: the application's folder, the
//     system folder and folders the application added), which never include the current directory;
//   - elsewhere: only the folder this library was loaded from, by full path, so that neither the current
//     directory nor any search path (an empty LD_LIBRARY_PATH entry means the current directory) is used.
//
// And one thing besides, that finding combase needs: running a function once per process, on the platform's
// own primitive (constant-initialised, so nothing is made at load).
#pragma once

#include <string_view>

namespace winrt::impl::os {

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

using module_handle = void*;
using proc_address = void (*)();

// Null when the module cannot be found or loaded.
module_handle load_module(std::u16string_view name) noexcept;

// Null when the module has no such entry point.
proc_address find_proc(module_handle module, char const* name) noexcept;

void free_module(module_handle module) noexcept;

} // namespace winrt::impl::os
