// Platform strings on Windows, where the real combase and oleaut32 make them: the stand-in only reads the
// text of HSTRINGs, and has oleaut32 make its BSTRs.

#include "combase_windows.h"
#include "internal.h"

namespace standin {

char16_t const* RawText(HSTRING const string, std::uint32_t* const length) {
    using Function = wchar_t const*(__stdcall*)(HSTRING, std::uint32_t*);
    static auto const get_raw_buffer = CombaseEntry<Function>("WindowsGetStringRawBuffer");
    return reinterpret_cast<char16_t const*>(get_raw_buffer(string, length));
}

BSTR MakePlatformString(std::string const& text) {
    using Function = BSTR(__stdcall*)(wchar_t const*);
    static auto const sys_alloc_string = SystemEntry<Function>(L"oleaut32.dll", "SysAllocString");
    std::wstring const wide(text.begin(), text.end());
    return sys_alloc_string(wide.c_str());
}

} // namespace standin
