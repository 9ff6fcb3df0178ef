// The DLL on Wine, a Windows Runtime none of us wrote. WineRuntime runs in a private prefix where nothing
// is registered; WineStandin in one where ApiInformation is registered to the stand-in's class module, and
// the haptics class is found by the fallback to Windows.Devices.Haptics.dll beside the host.

#include "../exports.h"
#include "../standin_client.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

using Brivel::PlatformHelpers::IsRunningWin11;

TEST(WineRuntime, IsNotWindows11AndTheHapticsClassIsNeverApproached) {
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(IsRunningWin11());
        for (auto const& waveform : exports::kWaveforms) {
            EXPECT_EQ(waveform.read(), 0) << waveform.name;
        }
    }
    EXPECT_EQ(GetModuleHandleW(L"Windows.Devices.Haptics.dll"), nullptr);
    EXPECT_EQ(GetModuleHandleW(L"StandinClasses.dll"), nullptr);
}

TEST(WineStandin, ApiInformationIsActivatedThroughTheRegistry) {
    EXPECT_TRUE(IsRunningWin11());
    EXPECT_EQ(STANDIN(StandinCalls)(standin::kApiInformation), 1);
    EXPECT_EQ(STANDIN(StandinLiveReferences)(), 1) << "the agile factory is cached, nothing else is held";
}

TEST(WineStandin, TheHapticsClassIsFoundBesideTheHost) {
    EXPECT_EQ(GetModuleHandleW(L"Windows.Devices.Haptics.dll"), nullptr);
    for (auto const& waveform : exports::kWaveforms) {
        EXPECT_EQ(waveform.read(), waveform.windows11_value) << waveform.name;
    }
    EXPECT_NE(GetModuleHandleW(L"Windows.Devices.Haptics.dll"), nullptr);
    EXPECT_EQ(STANDIN(StandinCalls)(standin::kWaveforms), 1);
}

TEST(WineStandin, WithoutTheModuleTheClassIsNotRegisteredAndTheNextCallRetries) {
    ASSERT_TRUE(IsRunningWin11());
    STANDIN(StandinSetModuleServes)("Windows.Devices.Haptics", false);
    EXPECT_THROW(exports::Waveforms::BrushContinuous(), winrt::hresult_class_not_registered);
    STANDIN(StandinSetModuleServes)("Windows.Devices.Haptics", true);
    EXPECT_EQ(exports::Waveforms::BrushContinuous(), 0x100F);
}

} // namespace
