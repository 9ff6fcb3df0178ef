// A host of the other ABI: built by mingw (the GNU ABI), it loads the MSVC-ABI DLL beside it, binds
// IsRunningWin11 by its decorated name and calls it while the platform fails, catching the failure as a
// mingw-built host of the library's header does. It cannot: the DLL throws in the MSVC ABI, which no handler
// of this host's runtime takes, and the process ends with the unhandled C++ exception 0xE06D7363. Built by
// the MSVC-ABI flavour's GNU-built sub-build of the stand-in, for wrong_abi_tests.cpp.
//   wrong-abi-host    exit 0: the failure was caught (the wrong ABI went unnoticed); 2: no failure came;
//                     3, 4: the DLL or the stand-in is missing

#include "export_names.h"
#include "standin.h"

#include <winrt/errors.h>

#include <windows.h>

#include <stdio.h>

int main() {
    HMODULE const library = LoadLibraryW(L"PlatformHelpers.dll");
    HMODULE const standin = LoadLibraryW(L"StandinClasses.dll");
    if (!library || !standin) {
        fprintf(stderr, "PlatformHelpers.dll or StandinClasses.dll did not load\n");
        return 3;
    }
    auto const is_running_win11 = reinterpret_cast<bool (*)()>(
        reinterpret_cast<void*>(GetProcAddress(library, exports::kNames[0].msvc_name)));
    auto const inject = reinterpret_cast<decltype(&StandinInject)>(
        reinterpret_cast<void*>(GetProcAddress(standin, "StandinInject")));
    if (!is_running_win11 || !inject) {
        fprintf(stderr, "IsRunningWin11 or StandinInject is missing\n");
        return 4;
    }
    inject(exports::kNames[0].site, static_cast<std::int32_t>(0x80004005u), 1);
    try {
        is_running_win11();
    } catch (winrt::hresult_error const& error) {
        printf("caught winrt::hresult_error 0x%08X\n", static_cast<unsigned>(error.code()));
        return 0;
    }
    fprintf(stderr, "the failure was not reported\n");
    return 2;
}
