#include "PlatformHelpers.h"

#include "CallFrame.h"
#include "RuntimeClasses.h"

namespace Brivel::PlatformHelpers {
namespace {

// Windows 11 is the first release with major version 14 of the universal API contract. Nothing else (build
// number, version string, registry) is consulted.
bool EvaluateIsRunningWin11() {
    return runtime::ApiInformation::IsApiContractPresent(u"Windows.Foundation.UniversalApiContract", 14);
}

} // namespace

PLATFORMHELPERS_FAST_PATH bool IsRunningWin11() {
    return detail::remembered<&EvaluateIsRunningWin11>();
}

} // namespace Brivel::PlatformHelpers
