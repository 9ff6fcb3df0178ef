// The DLL on Wine, a Windows Runtime none of us wrote, in a private prefix where ApiInformation is registered
// to the stand-in's class module, and the haptics class is found by the fallback to
// Windows.Devices.Haptics.dll beside the host.

#include "exports.h"
#include "standin_client.h"
#include "wine/loader_entry.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

using Brivel::PlatformHelpers::IsRunningWin11;

TEST(WineStandin, ApiInformationIsActivatedThroughTheRegistry) {
    EXPECT_TRUE(IsRunningWin11());
    EXPECT_EQ(STANDIN(StandinCalls)(standin::kApiInformation), 1);
    EXPECT_EQ(STANDIN(StandinLiveReferences)(), 1) << "the agile factory is cached, nothing else is held";
}

TEST(WineStandin, TheHapticsClassIsFoundBesideTheHost) {
    EXPECT_EQ(GetModuleHandleW(L"Windows.Devices.Haptics.dll"), nullptr);
    for (auto const& waveform : exports::kWaveforms) {
        EXPECT_EQ(waveform.call(), waveform.windows11_value) << waveform.name;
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

// The library's own loads search the application's folder and the system's, never the current directory: a
// class module there is not loaded, and one beside the application is.
TEST(WineStandin, AClassModuleOnlyInTheCurrentDirectoryIsNotLoaded) {
    // Windows.Foundation.dll, which yields ApiInformation, sits only in a folder beside the host's.
    wchar_t host[MAX_PATH];
    GetModuleFileNameW(nullptr, host, MAX_PATH);
    std::wstring elsewhere(host);
    elsewhere = elsewhere.substr(0, elsewhere.rfind(L'\\')) + L"\\elsewhere";
    ASSERT_NE(GetFileAttributesW((elsewhere + L"\\Windows.Foundation.dll").c_str()), INVALID_FILE_ATTRIBUTES);
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryW(elsewhere.c_str()));

    STANDIN(StandinSetRegistered)(standin::kApiInformation, false);
    STANDIN(StandinSetModuleServes)("Windows.Foundation.Metadata", false);
    STANDIN(StandinSetModuleServes)("Windows.Foundation", true);
    EXPECT_THROW(IsRunningWin11(), winrt::hresult_error);
    EXPECT_EQ(GetModuleHandleW(L"Windows.Foundation.dll"), nullptr) << "the current directory was searched";

    STANDIN(StandinSetModuleServes)("Windows.Foundation.Metadata", true);
    EXPECT_TRUE(IsRunningWin11()) << "the module beside the application was not found";
    EXPECT_EQ(GetModuleHandleW(L"Windows.Foundation.dll"), nullptr);
    SetCurrentDirectoryW(before);
}

TEST(WineStandin, ThreadNotificationsAreOffOnceTheLibraryHasLoaded) {
    std::uint32_t flags = 0;
    ASSERT_TRUE(loader_entry::FlagsOf(L"PlatformHelpers.dll", &flags));
    EXPECT_NE(flags & loader_entry::kNoThreadNotifications, 0u) << std::hex << "flags 0x" << flags;
}

} // namespace
