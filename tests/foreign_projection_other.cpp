// The library's header first, in a host that has the platform's projection on its include path: the header
// finds <winrt/base.h> itself and uses its types, the same as foreign_projection_tests.cpp, which includes it
// first, in the same program.

#include <PlatformHelpers/PlatformHelpers.h>

#include <winrt/base.h>

#include "standin_client.h"

#include <cstdint>

std::int32_t CodeCaughtWithTheLibrarysHeaderFirst() {
    STANDIN(StandinInject)(standin::kContractQuery, standin::Code(0x80004005u), 1);
    try {
        Brivel::PlatformHelpers::IsRunningWin11();
    } catch (winrt::hresult_error const& error) {
        return error.code();
    }
    return 0;
}
