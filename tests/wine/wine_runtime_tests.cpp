// The DLL on Wine's own runtime, a Windows Runtime none of us wrote: a private prefix where nothing is
// registered. Wine's ApiInformation answers every contract as absent. Shared by every harness (case.h).

#include "case.h"
#include "exports.h"

#include <windows.h>

namespace {

TEST(WineRuntime, IsNotWindows11AndTheHapticsClassIsNeverActivated) {
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(Brivel::PlatformHelpers::IsRunningWin11());
        for (auto const& waveform : exports::kWaveforms) {
            EXPECT_EQ(waveform.call(), 0) << waveform.name;
        }
    }
    EXPECT_EQ(GetModuleHandleW(L"Windows.Devices.Haptics.dll"), nullptr);
    EXPECT_EQ(GetModuleHandleW(L"StandinClasses.dll"), nullptr);
}

} // namespace
