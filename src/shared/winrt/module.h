// The one seam between the projection and the operating system's module loader.
//
// A module is named without its extension ("combase", "Windows.Devices.Haptics"); the seam adds ".dll" on
// Windows and ".so" elsewhere. Where a module is looked for:
//   - Windows: the default DLL directories (LOAD_LIBRARY_SEARCH_DEFAULT_DIRS: the application's folder, the
//     system folder and folders the application added), which never include the current directory;
//   - elsewhere: only the folder this library was loaded from, by full path, so that neither the current
//     directory nor any search path (an empty LD_LIBRARY_PATH entry means the current directory) is used.
#pragma once

#include <string_view>

namespace winrt::impl::os {

using module_handle = void*;
using proc_address = void (*)();

// Null when the module cannot be found or loaded.
module_handle load_module(std::u16string_view name) noexcept;

// Null when the module has no such entry point.
proc_address find_proc(module_handle module, char const* name) noexcept;

void free_module(module_handle module) noexcept;

} // namespace winrt::impl::os
