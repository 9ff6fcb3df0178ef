// PlatformHelpers: what the running Windows offers, asked once per process through the Windows Runtime.
//
// Every function takes no arguments, works out its answer on its first successful call and returns that
// remembered answer from then on. Concurrent first callers wait for the one evaluation. When the platform
// fails, the function throws winrt::hresult_error or one of its subclasses, declared in <winrt/errors.h>
// (included here), or, for out of memory, std::bad_alloc (<new>); nothing is remembered, and the next call
// asks the platform again.
//
// Never call them from DllMain, from a TLS callback, or from anything else that runs under the loader lock.
// A first call loads modules (combase, class modules), and loading needs the loader lock: a caller that holds
// it and waits for another thread's first evaluation, which is waiting for the lock, waits for good. A lone
// call there may seem to work; it is still not allowed, as Windows forbids calling into other libraries there.
#pragma once

#include <cstdint>

#include <winrt/errors.h>

// On Windows a host calls the functions through its import address table (__declspec(dllimport)), not
// through a jump thunk; the library itself is built with PlatformHelpers_EXPORTS defined (CMake's default
// for the DLL's target) and exports them by name through its module-definition file.
#if defined(_WIN32) && defined(PlatformHelpers_EXPORTS)
#define PLATFORMHELPERS_API
#elif defined(_WIN32)
#define PLATFORMHELPERS_API __declspec(dllimport)
#else
#define PLATFORMHELPERS_API __attribute__((visibility("default")))
#endif

namespace Brivel::PlatformHelpers {

// Whether this is Windows 11: the platform reports the API contract "Windows.Foundation.UniversalApiContract"
// present at major version 14.
PLATFORMHELPERS_API bool IsRunningWin11();

// One function per pen tool below: the haptic waveform id that Windows hands out for it, read from the
// KnownSimpleHapticsControllerWaveforms property that bears the function's name. Where IsRunningWin11() is
// false they answer 0 and never touch the haptics class. The platform may answer 0 as well, so 0 is a value
// like any other, not an error.
namespace KnownSimpleHapticsControllerWaveformsHelper {

PLATFORMHELPERS_API std::uint16_t BrushContinuous();
PLATFORMHELPERS_API std::uint16_t EraserContinuous();
PLATFORMHELPERS_API std::uint16_t GalaxyPenContinuous();
PLATFORMHELPERS_API std::uint16_t InkContinuous();
PLATFORMHELPERS_API std::uint16_t MarkerContinuous();
PLATFORMHELPERS_API std::uint16_t PencilContinuous();

} // namespace KnownSimpleHapticsControllerWaveformsHelper
} // namespace Brivel::PlatformHelpers
