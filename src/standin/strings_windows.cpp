// Platform strings on Windows, where the real combase makes them: the stand-in only reads their text.

#include "combase_windows.h"
#include "internal.h"

namespace standin {

char16_t const* RawText(HSTRING const string, std::uint32_t* const length) {
    using Function = wchar_t const*(__stdcall*)(HSTRING, std::uint32_t*);
    static auto const get_raw_buffer = CombaseEntry<Function>("WindowsGetStringRawBuffer");
    return reinterpret_cast<char16_t const*>(get_raw_buffer(string, length));
}

} // namespace standin
