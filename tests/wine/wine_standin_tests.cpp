// The DLL on Wine, a Windows Runtime none of us wrote, in a private prefix where ApiInformation is registered
// to the stand-in's class module, and the haptics class is found by the fallback to
// Windows.Devices.Haptics.dll beside the host. Shared by every harness (case.h).

#include "case.h"
#include "exports.h"
#include "standin_client.h"
#include "wine/loader_entry.h"

#include <windows.h>

#include <wchar.h>

namespace {

namespace windows11 = exports::windows11;
using Brivel::PlatformHelpers::IsRunningWin11;

// The folder beside the host's, "elsewhere", which holds Windows.Foundation.dll (it yields ApiInformation).
struct Elsewhere {
    wchar_t folder[MAX_PATH];
    wchar_t module[MAX_PATH];

    Elsewhere() {
        GetModuleFileNameW(nullptr, folder, MAX_PATH);
        wcscpy(wcsrchr(folder, L'\\'), L"\\elsewhere");
        swprintf(module, MAX_PATH, L"%ls\\Windows.Foundation.dll", folder);
    }
};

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

// Every export answers as on Windows 11, first IsRunningWin11: the platform is asked once for each class, and
// the two factories cached are all that is held.
TEST(WineStandin, EveryExportAnswersAndOnlyTheTwoCachedFactoriesAreHeld) {
    EXPECT_EQ(GetModuleHandleW(L"Windows.Devices.Haptics.dll"), nullptr);
    for (auto const& entry : exports::kExports) {
        EXPECT_EQ(entry.call(), entry.windows11_value) << entry.name;
    }
    EXPECT_NE(GetModuleHandleW(L"Windows.Devices.Haptics.dll"), nullptr);
    EXPECT_EQ(STANDIN(StandinCalls)(standin::kApiInformation), 1);
    EXPECT_EQ(STANDIN(StandinCalls)(standin::kWaveforms), 1);
    EXPECT_EQ(STANDIN(StandinLiveReferences)(), 2) << "the two cached factories, nothing else";
}

// Binding the exports by their decorated names, as a host without the import library does.
TEST(WineStandin, EachExportIsBoundByItsDecoratedName) {
    HMODULE const library = GetModuleHandleW(L"PlatformHelpers.dll");
    ASSERT_NE(library, nullptr);
    for (auto const& entry : exports::kExports) {
        auto const function = GetProcAddress(library, entry.msvc_name);
        EXPECT_TRUE(function != nullptr) << entry.msvc_name;
        if (!function) {
            continue;
        }
        if (&entry == &exports::kIsRunningWin11) {
            EXPECT_TRUE(reinterpret_cast<bool (*)()>(reinterpret_cast<void*>(function))()) << entry.name;
        } else {
            EXPECT_EQ(reinterpret_cast<std::uint16_t (*)()>(reinterpret_cast<void*>(function))(), entry.windows11_value)
                << entry.name;
        }
    }
}

TEST(WineStandin, WithoutTheModuleTheClassIsNotRegisteredAndTheNextCallRetries) {
    ASSERT_TRUE(IsRunningWin11());
    STANDIN(StandinSetModuleServes)("Windows.Devices.Haptics", false);
    EXPECT_THROW(exports::Waveforms::BrushContinuous(), winrt::hresult_class_not_registered);
    STANDIN(StandinSetModuleServes)("Windows.Devices.Haptics", true);
    EXPECT_EQ(exports::Waveforms::BrushContinuous(), windows11::kBrushContinuous);
}

// The library's own loads search the application's folder and the system's, never the current directory: a
// class module there is not loaded, and one beside the application is.
TEST(WineStandin, AClassModuleOnlyInTheCurrentDirectoryIsNotLoaded) {
    // Windows.Foundation.dll, which yields ApiInformation, sits only in a folder beside the host's.
    Elsewhere const elsewhere;
    ASSERT_NE(GetFileAttributesW(elsewhere.module), INVALID_FILE_ATTRIBUTES);
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryW(elsewhere.folder));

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

// The library's loads search the folders a host added with AddDllDirectory too (the default DLL directories).
TEST(WineStandin, AClassModuleInAFolderTheHostAddedIsFound) {
    Elsewhere const elsewhere; // Windows.Foundation.dll
    DLL_DIRECTORY_COOKIE const added = AddDllDirectory(elsewhere.folder);
    ASSERT_NE(added, nullptr);
    STANDIN(StandinSetRegistered)(standin::kApiInformation, false);
    STANDIN(StandinSetModuleServes)("Windows.Foundation.Metadata", false);
    STANDIN(StandinSetModuleServes)("Windows.Foundation", true);
    EXPECT_TRUE(IsRunningWin11()) << "the module in the added folder was not found";
    EXPECT_NE(GetModuleHandleW(L"Windows.Foundation.dll"), nullptr);
    RemoveDllDirectory(added);
}

// combase is loaded and its entry points looked up once per process: the activations that follow, failing
// or not, load it no more.
TEST(WineStandin, CombaseIsLookedUpOnceAcrossActivationsAndFailures) {
    ASSERT_TRUE(IsRunningWin11());
    constexpr int kFailures = 20;
    STANDIN(StandinInject)(standin::kWaveforms, static_cast<std::int32_t>(0x80004005u), kFailures + 1);
    // The first activation of the class raises combase's load count once, for good (what Wine loads for a
    // class it does not know); the count is taken after it.
    EXPECT_THROW(exports::Waveforms::BrushContinuous(), winrt::hresult_error);
    unsigned short before = 0;
    ASSERT_TRUE(loader_entry::LoadCountOf(L"combase.dll", &before));
    for (int i = 0; i < kFailures; ++i) {
        EXPECT_THROW(exports::Waveforms::BrushContinuous(), winrt::hresult_error);
    }
    // (The class module, which imports combase, was unloaded after each failure.)
    unsigned short after = 0;
    ASSERT_TRUE(loader_entry::LoadCountOf(L"combase.dll", &after));
    EXPECT_EQ(after, before) << "combase was loaded again";
    EXPECT_EQ(exports::Waveforms::BrushContinuous(), windows11::kBrushContinuous);
}

TEST(WineStandin, ThreadNotificationsAreOffOnceTheLibraryHasLoaded) {
    std::uint32_t flags = 0;
    ASSERT_TRUE(loader_entry::FlagsOf(L"PlatformHelpers.dll", &flags));
    EXPECT_NE(flags & loader_entry::kNoThreadNotifications, 0u) << text::Text().Format("flags 0x%X", flags);
}

} // namespace
