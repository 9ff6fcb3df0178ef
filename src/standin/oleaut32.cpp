// oleaut32's platform strings (BSTR), as the library frees the ones error information hands out: on the C
// heap, laid out as on Windows (internal.h).

#include "internal.h"

using namespace standin;

// ---- SysAllocString (oleaut32) --------------------------------------------------------------------------
STANDIN_EXPORT BSTR SysAllocString(char16_t const* const text) {
    if (!text) {
        return nullptr;
    }
    std::uint32_t length = 0;
    while (text[length] != u'\0') {
        ++length;
    }
    return AllocatePlatformString(text, length);
}

// ---- SysFreeString (oleaut32) ---------------------------------------------------------------------------
STANDIN_EXPORT void SysFreeString(BSTR const string) {
    FreePlatformString(string);
}
