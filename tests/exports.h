// The seven exports as a table, for tests that go through all of them.
#pragma once

#include <PlatformHelpers/PlatformHelpers.h>

#include <cstdint>

namespace exports {

namespace Waveforms = Brivel::PlatformHelpers::KnownSimpleHapticsControllerWaveformsHelper;

struct Waveform {
    char const* name; // the export's name, and the platform property it reads
    std::uint16_t (*read)();
    std::uint16_t windows11_value;
};

// Not constexpr: on Windows the exports are imported, and an imported function's address is not a constant.
inline Waveform const kWaveforms[] = {
    {"BrushContinuous", Waveforms::BrushContinuous, 0x100F},
    {"EraserContinuous", Waveforms::EraserContinuous, 0x1010},
    {"GalaxyPenContinuous", Waveforms::GalaxyPenContinuous, 0x1011},
    {"InkContinuous", Waveforms::InkContinuous, 0x100B},
    {"MarkerContinuous", Waveforms::MarkerContinuous, 0x100D},
    {"PencilContinuous", Waveforms::PencilContinuous, 0x100C},
};

// The getters of the same statics interface that no export reads.
inline constexpr char const* kUnreadGetters[] = {"ChiselMarkerContinuous", "Error", "Hover", "Success"};

} // namespace exports
