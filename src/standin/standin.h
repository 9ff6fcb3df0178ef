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

extern "C" {

// The next `count` calls at `site` fail with `hresult`.
void StandinInject(char const* site, std::int32_t hresult, int count);

// Calls at `site` block from now on until StandinRelease(site); StandinWaitHeld waits until `count` calls
// are blocked there.
void StandinHold(char const* site);
void StandinWaitHeld(char const* site, int count);
void StandinRelease(char const* site);

// Factories handed out from now on answer IAgileObject, or not (default: agile).
void StandinSetAgile(char const* class_name, bool agile);

// Whether RoGetActivationFactory knows the class (default: registered).
void StandinSetRegistered(char const* class_name, bool registered);

// Whether the fallback module `module` ("Windows.Devices") yields a factory from DllGetActivationFactory
// (default: no; it then fails with 0x80040111 and leaves error information naming itself).
void StandinSetModuleServes(char const* module, bool serves);

// The highest major version of "Windows.Foundation.UniversalApiContract" this machine has.
void StandinSetContractMajor(std::uint16_t major);

// The value a waveform getter answers ("BrushContinuous", ...).
void StandinSetWaveform(char const* getter, std::uint16_t value);

// Counts: calls at a site (activations reached through RoGetActivationFactory, or method calls), every
// call of RoGetActivationFactory, MTA usages taken, and references held on the stand-in's objects.
int StandinCalls(char const* site);
int StandinRoGetActivationFactoryCalls();
int StandinMtaUsages();
int StandinLiveReferences();

// The contract name (as UTF-8) and major version of the last IsApiContractPresent call.
std::size_t StandinLastContractName(char* buffer, std::size_t size);
std::uint16_t StandinLastContractMajor();

// Module events in order, "load:Windows.Devices.Haptics unload:Windows.Devices.Haptics ...".
std::size_t StandinModuleLog(char* buffer, std::size_t size);

// The origin of the error information the calling thread holds ("" if none) and its code.
std::size_t StandinThreadErrorOrigin(char* buffer, std::size_t size);
std::int32_t StandinThreadErrorCode();

// For the fallback modules: their load and unload, and their DllGetActivationFactory.
void StandinNoteModule(char const* event, char const* module);
std::int32_t StandinModuleGetActivationFactory(char const* module, void* class_id, void** factory);
}
