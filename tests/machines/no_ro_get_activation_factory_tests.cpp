// A machine whose combase lacks RoGetActivationFactory.

#include "machines/missing_platform.h"

namespace {

TEST(NoRoGetActivationFactory, EveryExportThrowsClassNotAvailable) {
    // The helper compares only codes and would accept a plain hresult_error carrying 0x80040111,
    // so the derived type is checked here on its own.
    EXPECT_THROW(Brivel::PlatformHelpers::IsRunningWin11(), winrt::hresult_class_not_available);
    missing_platform::ExpectEveryExportThrows(missing_platform::kClassNotAvailable);
}

TEST(NoRoGetActivationFactory, TheFailureTakesNothingOfTheThread) {
    missing_platform::ExpectOwnFailuresTakeNothingOfTheThread(missing_platform::kClassNotAvailable);
}

} // namespace
