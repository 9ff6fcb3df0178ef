// Calls all seven functions as an application would, catching what the platform throws.
#include <PlatformHelpers/PlatformHelpers.h>

#include <cstdint>
#include <cstdio>

namespace Waveforms = Brivel::PlatformHelpers::KnownSimpleHapticsControllerWaveformsHelper;

int main() {
    try {
        std::printf("IsRunningWin11 %s\n", Brivel::PlatformHelpers::IsRunningWin11() ? "true" : "false");
        std::printf("BrushContinuous %u\n", static_cast<unsigned>(Waveforms::BrushContinuous()));
        std::printf("EraserContinuous %u\n", static_cast<unsigned>(Waveforms::EraserContinuous()));
        std::printf("GalaxyPenContinuous %u\n", static_cast<unsigned>(Waveforms::GalaxyPenContinuous()));
        std::printf("InkContinuous %u\n", static_cast<unsigned>(Waveforms::InkContinuous()));
        std::printf("MarkerContinuous %u\n", static_cast<unsigned>(Waveforms::MarkerContinuous()));
        std::printf("PencilContinuous %u\n", static_cast<unsigned>(Waveforms::PencilContinuous()));
    } catch (winrt::hresult_error const& error) {
        std::printf("caught winrt::hresult_error 0x%08X\n", static_cast<unsigned>(error.code().value));
    }
    return 0;
}
