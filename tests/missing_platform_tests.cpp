// Machines whose runtime is missing or incomplete. Each suite runs with its machine's folder first on the
// loader's path: the library copy there finds that machine's combase beside itself, or none.

#include "exports.h"

#include <PlatformHelpers/PlatformHelpers.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

using Brivel::PlatformHelpers::IsRunningWin11;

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
    std::filesystem::current_path(folder);
    EXPECT_THROW(IsRunningWin11(), winrt::hresult_class_not_available);
    std::filesystem::remove_all(folder);
}

TEST(NoRoGetActivationFactory, EveryExportThrowsClassNotAvailable) {
    EXPECT_THROW(IsRunningWin11(), winrt::hresult_class_not_available);
    ExpectEveryExportThrows(kClassNotAvailable);
}

TEST(NoCoIncrementMTAUsage, NotInitialisedReachesTheHostAsHresultError) {
    ExpectEveryExportThrows(static_cast<std::int32_t>(0x800401F0u));
}

} // namespace
