// Calls all seven functions as an application would, catching what the platform throws.
#include <PlatformHelpers/PlatformHelpers.h>

#include <cstdint>
#include <stdio.h>

namespace Waveforms = Brivel::PlatformHelpers::KnownSimpleHapticsControllerWaveformsHelper;

int main() {
    try {
        // The first failing call ends the sequence: control jumps to the handler and the remaining
        // lines are not printed.
        printf("IsRunningWin11 %s\n", Brivel::PlatformHelpers::IsRunningWin11() ? "true" : "false");
        // The getter's 16-bit result is widened to match %u, so 0x100F prints as 4111.
        printf("BrushContinuous %u\n", static_cast<unsigned>(Waveforms::BrushContinuous()));
        printf("EraserContinuous %u\n", static_cast<unsigned>(Waveforms::EraserContinuous()));
        printf("GalaxyPenContinuous %u\n", static_cast<unsigned>(Waveforms::GalaxyPenContinuous()));
        printf("InkContinuous %u\n", static_cast<unsigned>(Waveforms::InkContinuous()));
        printf("MarkerContinuous %u\n", static_cast<unsigned>(Waveforms::MarkerContinuous()));
        printf("PencilContinuous %u\n", static_cast<unsigned>(Waveforms::PencilContinuous()));
    } catch (winrt::hresult_error const& error) {
        // The code is a signed 32-bit value; as unsigned, -2147024891 prints as 0x80070005.
        printf("caught winrt::hresult_error 0x%08X\n", static_cast<unsigned>(error.code().value));
    }
    // Also reached after a caught hresult_error, so only the output tells the two outcomes apart.
    return 0;
}
