// The library's header first, in an MSVC-ABI host that has the platform's projection on its include path: the
// header finds <winrt/base.h> itself and uses its types, the same as msvc_foreign_projection.cpp, which
// includes it first, in the same program.

#include <PlatformHelpers/PlatformHelpers.h>

#include <winrt/base.h>

#include <stdint.h>

int32_t CodeCaughtWithTheLibrarysHeaderFirst(void (*inject)(char const*, int32_t, int)) { // no const: MSVC names it
    inject("IsApiContractPresent", static_cast<int32_t>(0x80004005u), 1);
    try {
        Brivel::PlatformHelpers::IsRunningWin11();
    } catch (winrt::hresult_error const& error) {
        return error.code();
    }
    return 0;
}
