// The stand-in Windows Runtime's controls, for tests: exported by the stand-in combase.so with C linkage.
//
// The stand-in simulates one machine per process. By default it is a Windows 11 machine; the environment
// variable STANDIN_WINDOWS_VERSION=10 (read by the stand-in, never by the library) makes it a Windows 10 one.
//
// Sites name the places a test can steer: a class's activation name ("Windows.Foundation.Metadata.ApiInformation")
// for its activation through RoGetActivationFactory, or a method name ("IsApiContractPresent",
// "BrushContinuous", ...) for calls of that method.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && defined(STANDIN_BUILDING_RUNTIME)
#define STANDIN_API __declspec(dllexport)
#elif defined(_WIN32)
#define STANDIN_API __declspec(dllimport)
#else
#define STANDIN_API __attribute__((visibility("default")))
#endif

extern "C" {

// The next `count` calls at `site` fail with `hresult`.
STANDIN_API void StandinInject(char const* site, std::int32_t hresult, int count);

// Calls at `site` block from now on until StandinRelease(site); StandinWaitHeld waits until `count` calls
// are blocked there.
STANDIN_API void StandinHold(char const* site);
STANDIN_API void StandinWaitHeld(char const* site, int count);
STANDIN_API void StandinRelease(char const* site);

// Factories handed out from now on answer IAgileObject, or not (default: agile).
STANDIN_API void StandinSetAgile(char const* class_name, bool agile);

// Whether RoGetActivationFactory knows the class (default: registered).
STANDIN_API void StandinSetRegistered(char const* class_name, bool registered);

// Whether the fallback module `module` ("Windows.Devices") yields a factory from DllGetActivationFactory
// (default: no; it then fails with 0x80040111 and leaves error information naming itself).
STANDIN_API void StandinSetModuleServes(char const* module, bool serves);

// The highest major version of "Windows.Foundation.UniversalApiContract" this machine has.
STANDIN_API void StandinSetContractMajor(std::uint16_t major);

// The value a waveform getter answers ("BrushContinuous", ...).
STANDIN_API void StandinSetWaveform(char const* getter, std::uint16_t value);

// Counts: calls at a site (activations reached through RoGetActivationFactory, or method calls), every
// call of RoGetActivationFactory, MTA usages taken, and references held on the stand-in's objects.
STANDIN_API int StandinCalls(char const* site);
STANDIN_API int StandinRoGetActivationFactoryCalls();
STANDIN_API int StandinMtaUsages();
STANDIN_API int StandinLiveReferences();

// The contract name (as UTF-8) and major version of the last IsApiContractPresent call.
STANDIN_API std::size_t StandinLastContractName(char* buffer, std::size_t size);
STANDIN_API std::uint16_t StandinLastContractMajor();

// Module events in order, "load:Windows.Devices.Haptics unload:Windows.Devices.Haptics ...".
STANDIN_API std::size_t StandinModuleLog(char* buffer, std::size_t size);

// The origin of the error information the calling thread holds ("" if none, or if another module left it),
// and its code.
STANDIN_API std::size_t StandinThreadErrorOrigin(char* buffer, std::size_t size);
STANDIN_API std::int32_t StandinThreadErrorCode();

// For the fallback modules: their load and unload, and their DllGetActivationFactory.
STANDIN_API void StandinNoteModule(char const* event, char const* module);
STANDIN_API std::int32_t StandinModuleGetActivationFactory(char const* module, void* class_id, void** factory);
}
