// An MSVC-ABI host with another projection's winrt::hresult_error of its own, of another layout, declaring the
// library's function itself (see foreign_projection_tests.cpp). MSVC matches a handler by the type's
// decorated name: the library's exceptions must have names of their own, so this host's handlers for its own
// types never catch them and they reach catch (...).

#include "standin.h"

#include <windows.h>

#include <stdint.h>
#include <stdio.h>

namespace Brivel::PlatformHelpers {
bool IsRunningWin11();
}

namespace winrt {

class hresult_error {
public:
    virtual ~hresult_error() = default;
    virtual int32_t code() const { return code_; }

private:
    int32_t code_ = 0;
};

struct hresult_access_denied : hresult_error {};

} // namespace winrt

namespace {

template <typename HostType>
bool ReachesCatchAll(char const* const name) {
    try {
        Brivel::PlatformHelpers::IsRunningWin11();
        printf("%s: nothing was thrown\n", name);
        return false;
    } catch (HostType const&) {
        printf("%s: the library's exception was caught as the host's own type\n", name);
        return false;
    } catch (...) {
        printf("%s: caught by catch (...)\n", name);
        return true;
    }
}

} // namespace

int main() {
    HMODULE const standin = LoadLibraryW(L"StandinClasses.dll");
    auto const inject = reinterpret_cast<decltype(StandinInject)*>(GetProcAddress(standin, "StandinInject"));
    if (!inject) {
        printf("the stand-in is not reachable\n");
        return 1;
    }
    inject("IsApiContractPresent", static_cast<int32_t>(0x80070005u), 2);
    bool const base_passed = ReachesCatchAll<winrt::hresult_error>("winrt::hresult_error");
    bool const derived_passed = ReachesCatchAll<winrt::hresult_access_denied>("winrt::hresult_access_denied");
    return base_passed && derived_passed ? 0 : 1;
}
