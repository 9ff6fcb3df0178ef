// A host that binds every export by its decorated name, as a host without the import library does, and
// prints the answers. It also tells whether the haptics class module beside it was ever loaded.

#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace {

constexpr char const* kWaveformExports[][2] = {
    {"BrushContinuous", "?BrushContinuous@KnownSimpleHapticsControllerWaveformsHelper@PlatformHelpers@Brivel@@YAGXZ"},
    {"EraserContinuous", "?EraserContinuous@KnownSimpleHapticsControllerWaveformsHelper@PlatformHelpers@Brivel@@YAGXZ"},
    {"GalaxyPenContinuous",
     "?GalaxyPenContinuous@KnownSimpleHapticsControllerWaveformsHelper@PlatformHelpers@Brivel@@YAGXZ"},
    {"InkContinuous", "?InkContinuous@KnownSimpleHapticsControllerWaveformsHelper@PlatformHelpers@Brivel@@YAGXZ"},
    {"MarkerContinuous", "?MarkerContinuous@KnownSimpleHapticsControllerWaveformsHelper@PlatformHelpers@Brivel@@YAGXZ"},
    {"PencilContinuous", "?PencilContinuous@KnownSimpleHapticsControllerWaveformsHelper@PlatformHelpers@Brivel@@YAGXZ"},
};

} // namespace

int main() {
    HMODULE const library = LoadLibraryExW(L"PlatformHelpers.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!library) {
        std::printf("PlatformHelpers.dll did not load: error %lu\n", GetLastError());
        return 1;
    }
    auto const is_running_win11 =
        reinterpret_cast<bool (*)()>(GetProcAddress(library, "?IsRunningWin11@PlatformHelpers@Brivel@@YA_NXZ"));
    if (!is_running_win11) {
        std::printf("IsRunningWin11 is not exported by its decorated name\n");
        return 1;
    }
    std::printf("IsRunningWin11 %s\n", is_running_win11() ? "true" : "false");
    for (auto const& entry : kWaveformExports) {
        auto const read = reinterpret_cast<std::uint16_t (*)()>(GetProcAddress(library, entry[1]));
        if (!read) {
            std::printf("%s is not exported by its decorated name\n", entry[0]);
            return 1;
        }
        std::printf("%s %u\n", entry[0], static_cast<unsigned>(read()));
    }
    std::printf("haptics module loaded: %s\n", GetModuleHandleW(L"Windows.Devices.Haptics.dll") ? "yes" : "no");
    return 0;
}
