// The seven exports as calls, for hosts that link the library: each row of export_names.h with a function
// that calls the export and answers a number (IsRunningWin11 answers 0 or 1).
#pragma once

#include "export_names.h"

#include <PlatformHelpers/PlatformHelpers.h>

#include <cstddef>
#include <cstdint>

namespace exports {

namespace Waveforms = Brivel::PlatformHelpers::KnownSimpleHapticsControllerWaveformsHelper;

// Each export as a call that answers a number: IsRunningWin11 answers 0 or 1.
#define PLATFORMHELPERS_TEST_EXPORT_CALL(function, name, site, value, itanium, msvc)                           \
    inline std::uint16_t Call##name() { return static_cast<std::uint16_t>(function()); }
PLATFORMHELPERS_TEST_EXPORTS(PLATFORMHELPERS_TEST_EXPORT_CALL)
#undef PLATFORMHELPERS_TEST_EXPORT_CALL

struct Export : Names {
    std::uint16_t (*call)();
};

inline constexpr Export kExports[kExportCount] = {
#define PLATFORMHELPERS_TEST_EXPORT_ROW(function, name, site, value, itanium, msvc)                            \
    {{#name, site, value, itanium, msvc}, Call##name},
    PLATFORMHELPERS_TEST_EXPORTS(PLATFORMHELPERS_TEST_EXPORT_ROW)
#undef PLATFORMHELPERS_TEST_EXPORT_ROW
};

inline constexpr Export const& kIsRunningWin11 = kExports[0];

// The six waveform exports, the rows after IsRunningWin11.
struct WaveformRows {
    constexpr Export const* begin() const { return kExports + 1; }
    constexpr Export const* end() const { return kExports + kExportCount; }
    constexpr std::size_t size() const { return kExportCount - 1; }
    constexpr Export const& operator[](std::size_t const index) const { return kExports[1 + index]; }
};
inline constexpr WaveformRows kWaveforms{};

// The getters of the same statics interface that no export reads.
inline constexpr char const* kUnreadGetters[] = {"ChiselMarkerContinuous", "Error", "Hover", "Success"};

} // namespace exports
