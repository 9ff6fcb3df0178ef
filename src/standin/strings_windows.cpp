// Platform strings on Windows, where the real combase makes them: the stand-in only reads their text.

#include "internal.h"

// Only these two of the Windows API, declared here: <windows.h> claims names the stand-in defines itself.
extern "C" __declspec(dllimport) void* __stdcall LoadLibraryW(wchar_t const* file);
extern "C" __declspec(dllimport) void* __stdcall GetProcAddress(void* module, char const* name);

namespace standin {

char16_t const* RawText(HSTRING const string, std::uint32_t* const length) {
    using Function = wchar_t const*(__stdcall*)(HSTRING, std::uint32_t*);
    static auto const get_raw_buffer =
        reinterpret_cast<Function>(GetProcAddress(LoadLibraryW(L"combase.dll"), "WindowsGetStringRawBuffer"));
    return reinterpret_cast<char16_t const*>(get_raw_buffer(string, length));
}

} // namespace standin
