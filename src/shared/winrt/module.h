// The one seam between the projection and the operating system's module loader.
//
// A module is named without its extension ("combase", "Windows.Devices.Haptics"); the seam adds ".dll" on
// Windows and ".so" elsewhere. Modules are searched only in the loader's default places: on Windows the
// default DLL directories (the application's folder and the system's), elsewhere the dynamic loader's
// search for a bare name, with this library's own folder on its run path. Never the current directory.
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
