// A machine without combase: the library finds none beside itself, and none anywhere else.

#include "library_copy.h"
#include "machines/missing_platform.h"

#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

using Brivel::PlatformHelpers::IsRunningWin11;

TEST(NoCombase, EveryExportThrowsClassNotAvailable) {
    EXPECT_THROW(IsRunningWin11(), winrt::hresult_class_not_available);
    missing_platform::ExpectEveryExportThrows(missing_platform::kClassNotAvailable);
}

// The loader's path holds an empty entry too, which the loader reads as the current directory: a combase
// there must still not be found.
TEST(NoCombase, ACombaseInTheCurrentDirectoryIsNotUsed) {
    auto const folder = std::filesystem::temp_directory_path() / ("platformhelpers-cwd-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(PLATFORMHELPERS_STANDIN_COMBASE, folder / "combase.so",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::current_path(folder);
    EXPECT_THROW(IsRunningWin11(), winrt::hresult_class_not_available);
    std::filesystem::remove_all(folder);
}

TEST(NoCombase, CombaseIsLookedUpOncePerProcessEvenAfterFailures) {
    // A fresh instance without combase beside it fails; combase arriving later is not looked for again.
    library_copy::Copy const library("platformhelpers-late-combase", library_copy::Copy::without_platform);
    library_copy::Instance const instance(library);
    ASSERT_TRUE(instance.loaded()) << instance.error();
    ASSERT_TRUE(instance.Find(exports::kIsRunningWin11));
    EXPECT_THROW(instance.Call(exports::kIsRunningWin11), winrt::hresult_class_not_available);
    library.AddPlatform();
    EXPECT_THROW(instance.Call(exports::kIsRunningWin11), winrt::hresult_class_not_available);
}

} // namespace
