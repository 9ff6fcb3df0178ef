// The stand-in Windows Runtime's controls, for tests, with C linkage: exported by the stand-in's combase.so on
// POSIX, and by its class module StandinClasses.dll on Windows.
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

// How the stand-in's modules export an entry point of their own (combase's, DllGetActivationFactory).
#if defined(_WIN32)
#define STANDIN_EXPORT extern "C" __declspec(dllexport)
#else
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

extern "C" {

// The next `count` calls at `site` fail with `hresult`. At an activation site, a success code instead makes
// the activation succeed without handing out an object; the contract query and the waveform getters answer
// as ever and return a success code as it is (S_FALSE). The sites "GetErrorInfo" and
// "WindowsCreateStringReference" are combase's entry points of those names (POSIX only; a failing
// WindowsCreateStringReference hands out the null string).
STANDIN_API void StandinInject(char const* site, std::int32_t hresult, int count);

// From now on, every call arriving at `site` first calls callback(context), outside the stand-in's locks; a
// null callback stops it. The callback runs on the calling thread, so it may call back into the library.
STANDIN_API void StandinOnCall(char const* site, void (*callback)(void* context), void* context);

// From now on, a call at `site` that succeeds writes `bytes` bytes (0x41) past the out-value it was given, as a
// faulty class module would: the contract query's answer, a getter's value, or the factory an activation at a
// class's site hands out (through RoGetActivationFactory, or a class module's DllGetActivationFactory).
STANDIN_API void StandinOverrun(char const* site, int bytes);

// Whether failing calls leave garbage in their out-parameters from now on (default: null), as a platform
// may: a pointer to an object every slot of which counts a call. StandinGarbageTouches tells how often code
// touched it.
STANDIN_API void StandinSetGarbageOnFailure(bool garbage);
STANDIN_API int StandinGarbageTouches();

// Calls at `site` block from now on until StandinRelease(site); StandinWaitHeld waits until `count` calls
// are blocked there.
STANDIN_API void StandinHold(char const* site);
STANDIN_API void StandinWaitHeld(char const* site, int count);
STANDIN_API void StandinRelease(char const* site);

// Factories handed out from now on answer IAgileObject, or not (default: agile).
STANDIN_API void StandinSetAgile(char const* class_name, bool agile);

// Whether factories handed out from now on answer IAgileObject with success and no object (default: no), as
// a faulty class module may.
STANDIN_API void StandinSetAgileWithoutObject(char const* class_name, bool without_object);

// Whether RoGetActivationFactory knows the class (default: registered).
STANDIN_API void StandinSetRegistered(char const* class_name, bool registered);

// Whether the fallback module `module` ("Windows.Devices") yields a factory from DllGetActivationFactory
// (default: no; it then fails with 0x80040111 and leaves error information naming itself).
STANDIN_API void StandinSetModuleServes(char const* module, bool serves);

// Whether the factory the fallback module yields lacks the class's statics interface (default: no): it
// answers IActivationFactory, and nothing the library asks of it after.
STANDIN_API void StandinSetModuleYieldsNoStatics(char const* module, bool no_statics);

// Whether the fallback module, asked for a factory, succeeds without one (default: no): S_OK, and a null
// factory.
STANDIN_API void StandinSetModuleYieldsNothing(char const* module, bool nothing);

// Whether the fallback module, when it fails, leaves an error object of its own on the thread (default: no):
// an object whose code is the module's, so that it must be released before the module is unloaded. Its
// release shows in the module log as "error-info-released:<module>".
STANDIN_API void StandinSetModuleLeavesErrorInfo(char const* module, bool leaves);

// The highest major version of "Windows.Foundation.UniversalApiContract" this machine has.
STANDIN_API void StandinSetContractMajor(std::uint16_t major);

// The value a waveform getter answers ("BrushContinuous", ...).
STANDIN_API void StandinSetWaveform(char const* getter, std::uint16_t value);

// The byte every successful contract query writes from now on, whatever it asks (0 to 255: a runtime boolean
// is 0 or 1, a faulty platform may write anything); -1: as the machine's contract version says (default).
STANDIN_API void StandinSetContractAnswer(int byte);

// The machine as it booted, for a test that runs many cases in one process: every site, control, count, log
// and string record back to its default, the multithreaded apartment not joined, the calling thread's error
// information dropped. Factories still alive are deleted with the references held on them, as cached ones
// stay alive (call it only when nothing uses them any more: no instance of the library that took them still
// loaded, no call in progress). Error objects still alive stay, and are counted.
STANDIN_API void StandinReset();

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

// The origin of the error information the calling thread holds ("" if none, or if another module left it).
STANDIN_API std::size_t StandinThreadErrorOrigin(char* buffer, std::size_t size);

// Error information. A failure leaves an object on the thread that names its origin (a site's method name,
// "combase", "StandinClasses" or a module's name) in its texts: description "<origin> failed" and restricted
// description "<origin> failed (restricted)". StandinLeaveErrorInfo leaves such an object, of `code` from
// `origin`, on the calling thread, as something before the library's call may have.
STANDIN_API void StandinLeaveErrorInfo(char const* origin, std::int32_t code);

// Whether failures from `origin` leave legacy error information from now on (default: no): an object that
// answers IErrorInfo only, whose description is "<origin> failed (legacy)" and a line break.
STANDIN_API void StandinSetLegacyErrorInfo(char const* origin, bool legacy);

// Whether failures from `origin` leave no error information at all from now on (default: they leave an
// object, as above), as many platform calls fail: the thread keeps what it held.
STANDIN_API void StandinSetSilentFailures(char const* origin, bool silent);

// The code the error objects of failures from `origin` claim from now on, whatever code failed.
STANDIN_API void StandinSetDescribedCode(char const* origin, std::int32_t code);

// An error object as a test describes it, for StandinSetErrorObject. Besides IUnknown and IErrorInfo (which
// every error object answers, since the thread's error information is handed out as one) it answers the
// faces `faces` names. Its texts are platform strings of any length and content, zeros included.
struct StandinText {
    char16_t const* units; // null: the null string
    std::uint32_t length;  // in code units
};
enum : unsigned {
    kStandinRestrictedFace = 1u,  // IRestrictedErrorInfo
    kStandinPropagationFace = 2u, // ILanguageExceptionErrorInfo2 (told where an exception carries it)
};
struct StandinErrorObject {
    unsigned faces;
    std::int32_t described_code;     // the code it describes; 0: the code of the failure that leaves it
    std::int32_t details_result;     // what IRestrictedErrorInfo::GetErrorDetails answers
    std::int32_t description_result; // what IErrorInfo::GetDescription answers
    std::int32_t reference_result;   // what IRestrictedErrorInfo::GetReference answers
    StandinText description;         // GetErrorDetails' description, and GetDescription's
    StandinText restricted_description;
    StandinText capability_sid;
    StandinText reference; // GetReference's: the debug reference
};

// Failures from `origin` (a method name, "combase", "StandinClasses" or a module's name) leave an object made
// as `object` describes from now on; its texts are copied. A call that answers a failure hands out no text:
// null, or garbage where StandinSetGarbageOnFailure asked for it. A null `object`: the usual object again.
STANDIN_API void StandinSetErrorObject(char const* origin, StandinErrorObject const* object);

// How error objects that failures from `origin` leave from now on answer QueryInterface for one face
// (kStandinRestrictedFace or kStandinPropagationFace), in place of what their faces say: `result`, and after
// a success the face with a reference of its own, or null where `with_object` is false (as a faulty platform
// may); after a failure null, or garbage where StandinSetGarbageOnFailure asked for it. Origins as for
// StandinSetErrorObject, and "RoOriginateLanguageException" for what origination leaves. A null `answer`: as
// the faces say again.
struct StandinFaceAnswer {
    std::int32_t result;
    bool with_object;
};
STANDIN_API void StandinSetFaceAnswer(char const* origin, unsigned face, StandinFaceAnswer const* answer);

// The origin of a stand-in error object, through any interface of it (as StandinThreadErrorOrigin tells that of
// the thread's): "" for another module's object or null.
STANDIN_API std::size_t StandinErrorObjectOrigin(void* object, char* buffer, std::size_t size);

// The platform strings the stand-in's error objects have handed out, and how many of them are not freed yet.
// StandinStringsNotFreed answers -1 where it cannot tell: on POSIX, where they are freed with free(). Under Wine
// it reads the strings themselves: with Wine's heap checking on (WINEDEBUG=warn+heap, as the Wine tests run)
// oleaut32 fills a short string it frees with 0xFEEE and keeps it in its cache, and any other freed one loses
// its first code units to the heap; a string that still holds its first units is not freed. (A string that
// oleaut32 hands out again for a new one is forgotten: it was freed before.)
STANDIN_API int StandinStringsHandedOut();
STANDIN_API int StandinStringsNotFreed();

// Whether combase's RoOriginateLanguageException reports what it is given (default: yes; POSIX only). When it
// does, it leaves an object from "RoOriginateLanguageException" described by the message it was given, or
// without one described as "RoOriginateLanguageException" with no restricted description. When it does not,
// it answers FALSE and leaves nothing, as Wine's does. Its calls are counted at the site of its name.
STANDIN_API void StandinSetOriginationWorks(bool works);

// Error objects alive (references held by anyone: the thread, an exception, a copy of one), and how often one
// was told that an exception carries it on (ILanguageExceptionErrorInfo2::CapturePropagationContext).
STANDIN_API int StandinLiveErrorObjects();
STANDIN_API int StandinPropagationContexts();

// For the fallback modules: their load and unload, their DllGetActivationFactory, whether they leave an error
// object of their own, and the combase entry point they leave it through.
STANDIN_API void StandinNoteModule(char const* event, char const* module);
STANDIN_API std::int32_t StandinModuleGetActivationFactory(char const* module, void* class_id, void** factory);
STANDIN_API bool StandinModuleLeavesErrorInfo(char const* module);
STANDIN_API void StandinSetThreadErrorInfo(void* info);
}
