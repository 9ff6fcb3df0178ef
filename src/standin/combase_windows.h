// On Windows the stand-in is a class module beside the real combase, and takes what it needs of the
// platform from there (and from oleaut32), by name.
#pragma once

// Only these two of the Windows API, declared here: <windows.h> claims names the stand-in defines itself.
extern "C" __declspec(dllimport) void* __stdcall LoadLibraryW(wchar_t const* file);
extern "C" __declspec(dllimport) void* __stdcall GetProcAddress(void* module, char const* name);

namespace standin {

// An entry point of a real system module: combase.dll, oleaut32.dll.
template <typename Function>
Function SystemEntry(wchar_t const* const module, char const* const name) {
    return reinterpret_cast<Function>(GetProcAddress(LoadLibraryW(module), name));
}

// An entry point of the real combase.dll.
template <typename Function>
Function CombaseEntry(char const* const name) {
    return SystemEntry<Function>(L"combase.dll", name);
}

} // namespace standin
