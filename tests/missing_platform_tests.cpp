// Machines whose runtime is missing or incomplete. Each suite runs with its machine's folder first on the
// loader's path: the library copy there finds that machine's combase beside itself, or none.

#include "exports.h"
#include "library_copy.h"

#include <PlatformHelpers/PlatformHelpers.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

using Brivel::PlatformHelpers::IsRunningWin11;

// The second round repeats each call in the same process, so a failure remembered as an ordinary
// answer, such as false or 0, would be reported as a success. Exceptions other than hresult_error
// pass through to GoogleTest.
void ExpectEveryExportThrows(std::int32_t const code) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            IsRunningWin11();
            ADD_FAILURE() << "IsRunningWin11 succeeded";
        } catch (winrt::hresult_error const& error) {
            EXPECT_EQ(error.code(), code);
        }
        for (auto const& waveform : exports::kWaveforms) {
            try {
                waveform.read();
                ADD_FAILURE() << waveform.name << " succeeded";
            } catch (winrt::hresult_error const& error) {
                EXPECT_EQ(error.code(), code) << waveform.name;
            }
        }
    }
}

constexpr std::int32_t kClassNotAvailable = static_cast<std::int32_t>(0x80040111u);

TEST(NoCombase, EveryExportThrowsClassNotAvailable) {
    EXPECT_THROW(IsRunningWin11(), winrt::hresult_class_not_available);
    ExpectEveryExportThrows(kClassNotAvailable);
}

TEST(NoCombase, ACombaseInTheCurrentDirectoryIsNotUsed) {
    auto const folder = std::filesystem::temp_directory_path() / ("platformhelpers-cwd-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(PLATFORMHELPERS_STANDIN_COMBASE, folder / "combase.so",
                               std::filesystem::copy_options::overwrite_existing);
    // An empty entry on the loader's path means the current directory, so from here a lookup by
    // bare name could reach this combase.so.
    std::filesystem::current_path(folder);
    EXPECT_THROW(IsRunningWin11(), winrt::hresult_class_not_available);
    std::filesystem::remove_all(folder);
}

TEST(NoCombase, CombaseIsLookedUpOncePerProcessEvenAfterFailures) {
    // A fresh instance without combase beside it fails; combase arriving later is not looked for again.
    LibraryCopy const library(PLATFORMHELPERS_LIBRARY, "platformhelpers-late-combase", LibraryCopy::without_platform);
    // The copy is a file of its own, so the loader maps it as a separate module with its own
    // static state, whatever this process called before.
    void* const instance = dlopen(library.file().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(instance) << dlerror();
    // Looking the symbol up through the handle reaches the copy; calling IsRunningWin11 by name
    // would reach the library the test is linked to.
    auto* const is_running_win11 =
        reinterpret_cast<bool (*)()>(dlsym(instance, "_ZN6Brivel15PlatformHelpers14IsRunningWin11Ev"));
    ASSERT_TRUE(is_running_win11);
    EXPECT_THROW(is_running_win11(), winrt::hresult_class_not_available);
    library.AddPlatform();
    // Combase now sits beside the copy, so a second throw shows that the failed lookup was kept.
    EXPECT_THROW(is_running_win11(), winrt::hresult_class_not_available);
    dlclose(instance);
}

TEST(NoRoGetActivationFactory, EveryExportThrowsClassNotAvailable) {
    EXPECT_THROW(IsRunningWin11(), winrt::hresult_class_not_available);
    ExpectEveryExportThrows(kClassNotAvailable);
}

TEST(NoCoIncrementMTAUsage, NotInitialisedReachesTheHostAsHresultError) {
    // 0x800401F0 is CO_E_NOTINITIALIZED, which has no derived exception type in the projection, so
    // only the code is checked.
    ExpectEveryExportThrows(static_cast<std::int32_t>(0x800401F0u));
}

} // namespace
