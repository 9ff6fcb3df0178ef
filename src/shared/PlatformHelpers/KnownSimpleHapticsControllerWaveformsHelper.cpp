/*
 * Serves the haptic waveform id of six pen tools, each export passing its property's getter to
 * RememberedWaveform. That returns the stored answer, or sends a first caller through
 * EvaluateWaveform, which asks IsRunningWin11 and then reads the property. The 0 given off Windows
 * 11 is a success too, so it is remembered.
 */
#include "PlatformHelpers.h"

#include "CallFrame.h"
#include "RuntimeClasses.h"

namespace Brivel::PlatformHelpers::KnownSimpleHapticsControllerWaveformsHelper {
namespace {

using runtime::IKnownSimpleHapticsControllerWaveformsStatics2;
using runtime::KnownSimpleHapticsControllerWaveforms;

// Off Windows 11 the answer is 0, and the haptics class is neither activated nor asked.
template <KnownSimpleHapticsControllerWaveforms::getter Getter>
std::uint16_t EvaluateWaveform() {
    // This is a remembered answer with a guard of its own; if it throws, the waveform's guard is
    // reset as well.
    if (!IsRunningWin11()) {
        return 0;
    }
    return KnownSimpleHapticsControllerWaveforms::Read<Getter>();
}

template <KnownSimpleHapticsControllerWaveforms::getter Getter>
inline std::uint16_t RememberedWaveform() {
    // Each Getter makes its own EvaluateWaveform, hence its own guard and answer: a failed read of
    // one waveform leaves the others as they were.
    return detail::remembered<&EvaluateWaveform<Getter>>();
}

} // namespace

PLATFORMHELPERS_FAST_PATH std::uint16_t BrushContinuous() {
    return RememberedWaveform<&IKnownSimpleHapticsControllerWaveformsStatics2::BrushContinuous>();
}
PLATFORMHELPERS_FAST_PATH std::uint16_t EraserContinuous() {
    return RememberedWaveform<&IKnownSimpleHapticsControllerWaveformsStatics2::EraserContinuous>();
}
PLATFORMHELPERS_FAST_PATH std::uint16_t GalaxyPenContinuous() {
    return RememberedWaveform<&IKnownSimpleHapticsControllerWaveformsStatics2::GalaxyPenContinuous>();
}
PLATFORMHELPERS_FAST_PATH std::uint16_t InkContinuous() {
    return RememberedWaveform<&IKnownSimpleHapticsControllerWaveformsStatics2::InkContinuous>();
}
PLATFORMHELPERS_FAST_PATH std::uint16_t MarkerContinuous() {
    return RememberedWaveform<&IKnownSimpleHapticsControllerWaveformsStatics2::MarkerContinuous>();
}
PLATFORMHELPERS_FAST_PATH std::uint16_t PencilContinuous() {
    return RememberedWaveform<&IKnownSimpleHapticsControllerWaveformsStatics2::PencilContinuous>();
}

} // namespace Brivel::PlatformHelpers::KnownSimpleHapticsControllerWaveformsHelper
