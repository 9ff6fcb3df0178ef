// The seven exports' names, stated once for every host: the Linux and Wine GoogleTest suites, the MSVC-ABI
// host, the soak, the hosts that bind by name and the checks of the built files (tests/contract/exports.py
// reads this file too). exports.h adds each export's call, for hosts that link the library.
//
// PLATFORMHELPERS_TEST_EXPORTS(X) applies X to each row:
//   X(function, name, platform site, Windows 11 answer, Itanium name, MSVC name)
// - function: the export, qualified;
// - name: its name, and for a waveform the platform property it reads;
// - platform site: the platform call behind it, as the stand-in counts calls;
// - Windows 11 answer: what the simulated Windows 11 answers (the HID usages of the platform's waveforms);
// - Itanium name: the compiler's name in the GNU ABI (the Linux library's export, the GNU import library's
//   symbol);
// - MSVC name: the decorated name the DLL exports, in both flavours.
// IsRunningWin11 comes first, then the six waveforms in the order of their exports.
//
// exports::windows11 names the Windows 11 answers of the same column, one constant an export
// (exports::windows11::kBrushContinuous): a case that expects an answer names it, never writes the number.
#pragma once

#include <cstddef>
#include <cstdint>

#define PLATFORMHELPERS_TEST_EXPORTS(X)                                                                        \
    X(Brivel::PlatformHelpers::IsRunningWin11, IsRunningWin11, "IsApiContractPresent", 1,                       \
      "_ZN6Brivel15PlatformHelpers14IsRunningWin11Ev", "?IsRunningWin11@PlatformHelpers@Brivel@@YA_NXZ")        \
    X(Brivel::PlatformHelpers::KnownSimpleHapticsControllerWaveformsHelper::BrushContinuous, BrushContinuous,   \
      "BrushContinuous", 0x100F,                                                                              \
      "_ZN6Brivel15PlatformHelpers43KnownSimpleHapticsControllerWaveformsHelper15BrushContinuousEv",            \
      "?BrushContinuous@KnownSimpleHapticsControllerWaveformsHelper@PlatformHelpers@Brivel@@YAGXZ")            \
    X(Brivel::PlatformHelpers::KnownSimpleHapticsControllerWaveformsHelper::EraserContinuous, EraserContinuous, \
      "EraserContinuous", 0x1010,                                                                             \
      "_ZN6Brivel15PlatformHelpers43KnownSimpleHapticsControllerWaveformsHelper16EraserContinuousEv",           \
      "?EraserContinuous@KnownSimpleHapticsControllerWaveformsHelper@PlatformHelpers@Brivel@@YAGXZ")           \
    X(Brivel::PlatformHelpers::KnownSimpleHapticsControllerWaveformsHelper::GalaxyPenContinuous,                \
      GalaxyPenContinuous, "GalaxyPenContinuous", 0x1011,                                                     \
      "_ZN6Brivel15PlatformHelpers43KnownSimpleHapticsControllerWaveformsHelper19GalaxyPenContinuousEv",        \
      "?GalaxyPenContinuous@KnownSimpleHapticsControllerWaveformsHelper@PlatformHelpers@Brivel@@YAGXZ")        \
    X(Brivel::PlatformHelpers::KnownSimpleHapticsControllerWaveformsHelper::InkContinuous, InkContinuous,       \
      "InkContinuous", 0x100B,                                                                                \
      "_ZN6Brivel15PlatformHelpers43KnownSimpleHapticsControllerWaveformsHelper13InkContinuousEv",              \
      "?InkContinuous@KnownSimpleHapticsControllerWaveformsHelper@PlatformHelpers@Brivel@@YAGXZ")              \
    X(Brivel::PlatformHelpers::KnownSimpleHapticsControllerWaveformsHelper::MarkerContinuous, MarkerContinuous, \
      "MarkerContinuous", 0x100D,                                                                             \
      "_ZN6Brivel15PlatformHelpers43KnownSimpleHapticsControllerWaveformsHelper16MarkerContinuousEv",           \
      "?MarkerContinuous@KnownSimpleHapticsControllerWaveformsHelper@PlatformHelpers@Brivel@@YAGXZ")           \
    X(Brivel::PlatformHelpers::KnownSimpleHapticsControllerWaveformsHelper::PencilContinuous, PencilContinuous, \
      "PencilContinuous", 0x100C,                                                                             \
      "_ZN6Brivel15PlatformHelpers43KnownSimpleHapticsControllerWaveformsHelper16PencilContinuousEv",           \
      "?PencilContinuous@KnownSimpleHapticsControllerWaveformsHelper@PlatformHelpers@Brivel@@YAGXZ")

namespace exports {

struct Names {
    char const* name;
    char const* site;
    std::uint16_t windows11_value;
    char const* itanium_name;
    char const* msvc_name;
};

inline constexpr Names kNames[] = {
#define PLATFORMHELPERS_TEST_EXPORT_NAMES(function, name, site, value, itanium, msvc) {#name, site, value, itanium, msvc},
    PLATFORMHELPERS_TEST_EXPORTS(PLATFORMHELPERS_TEST_EXPORT_NAMES)
#undef PLATFORMHELPERS_TEST_EXPORT_NAMES
};
inline constexpr std::size_t kExportCount = sizeof(kNames) / sizeof(kNames[0]);

// What the simulated Windows 11 answers, by export: kIsRunningWin11 (1), kBrushContinuous, ...
namespace windows11 {
#define PLATFORMHELPERS_TEST_EXPORT_ANSWER(function, name, site, value, itanium, msvc)                         \
    inline constexpr std::uint16_t k##name = value;
PLATFORMHELPERS_TEST_EXPORTS(PLATFORMHELPERS_TEST_EXPORT_ANSWER)
#undef PLATFORMHELPERS_TEST_EXPORT_ANSWER
} // namespace windows11

} // namespace exports
