// What the stand-in runtime's files share: result codes and identifiers, platform strings, the simulated
// machine, error information and the two runtime classes. Nothing here is seen by the library or the tests.
//
// Interfaces are laid out by hand, slot by slot, from the published ABI: the stand-in shares no declaration
// with the library, so a slot the library gets wrong shows up as a wrong answer.
#pragma once

#define STANDIN_BUILDING_RUNTIME
#include "standin.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>


namespace standin {

// ---------------------------------------------------------------------------------------------------------
// Result codes and identifiers

using HRESULT = std::int32_t;
using HSTRING = void*;
// A BSTR: UTF-16 text, zero-terminated, with its length in bytes in the four bytes before it.
#if defined(_WIN32)
using BSTR = wchar_t*;
#else
using BSTR = char16_t*;
#endif

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

struct GUID {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};

inline bool operator==(GUID const& left, GUID const& right) {
    return std::memcmp(&left, &right, sizeof(GUID)) == 0;
}

inline constexpr GUID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID IID_IInspectable{0xAF86E2E0, 0xB12D, 0x4C6A, {0x9C, 0x5A, 0xD7, 0xAA, 0x65, 0x10, 0x1E, 0x90}};
inline constexpr GUID IID_IActivationFactory{
    0x00000035, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID IID_IAgileObject{0x94EA2B94, 0xE9CC, 0x49E0, {0xC0, 0xFF, 0xEE, 0x64, 0xCA, 0x8F, 0x5B, 0x90}};
inline constexpr GUID IID_IErrorInfo{0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr GUID IID_IRestrictedErrorInfo{
    0x82BA7092, 0x4C88, 0x427D, {0xA7, 0xBC, 0x16, 0xDD, 0x93, 0xFE, 0xB6, 0x7E}};
inline constexpr GUID IID_IApiInformationStatics{
    0x997439FE, 0xF681, 0x4A11, {0xB4, 0x16, 0xC1, 0x3A, 0x47, 0xE8, 0xBA, 0x36}};
inline constexpr GUID IID_IKnownSimpleHapticsControllerWaveformsStatics2{
    0xA7D24C27, 0xB79D, 0x510A, {0xBF, 0x79, 0xFF, 0x6D, 0x49, 0x17, 0x3E, 0x1D}};

inline constexpr char kApiInformation[] = "Windows.Foundation.Metadata.ApiInformation";
inline constexpr char kWaveforms[] = "Windows.Devices.Haptics.KnownSimpleHapticsControllerWaveforms";
inline constexpr char kUniversalApiContract[] = "Windows.Foundation.UniversalApiContract";

// What every method the stand-in does not answer answers.
template <typename... Args>
HRESULT NotImplemented(void*, Args...) {
    return E_NOTIMPL;
}

// IUnknown, the first three slots of every interface.
struct UnknownVtbl {
    HRESULT (*QueryInterface)(void* self, GUID const& iid, void** object);
    std::uint32_t (*AddRef)(void* self);
    std::uint32_t (*Release)(void* self);
};

// ---------------------------------------------------------------------------------------------------------
// Platform strings (strings.cpp on POSIX, strings_windows.cpp on Windows)

// The text of a platform string and its length in code units.
char16_t const* RawText(HSTRING string, std::uint32_t* length);

// A new BSTR of `length` code units (zeros too), as oleaut32's SysAllocStringLen makes one: on Windows
// oleaut32's own, on POSIX one the stand-in's oleaut32 frees (oleaut32.cpp). MakePlatformString: of ASCII text.
BSTR MakePlatformText(char16_t const* text, std::uint32_t length);
BSTR MakePlatformString(std::string const& text);

// Whether a string made earlier, whose first code units (up to two, its terminator included) were `first`,
// has been freed since: 1 freed, 0 not, -1 where that cannot be told (strings.cpp, strings_windows.cpp).
int PlatformStringFreed(BSTR string, char16_t const (&first)[2], std::uint32_t count);

#if !defined(_WIN32)
// On POSIX a BSTR lives on the C heap, as Windows lays one out: the length in bytes, then the text and a zero.
// Whoever frees it calls free() on the length's address.
inline BSTR AllocatePlatformString(char16_t const* const text, std::uint32_t const length) {
    auto* const block = static_cast<unsigned char*>(std::malloc(sizeof(std::uint32_t) + (length + 1) * sizeof(char16_t)));
    if (!block) {
        return nullptr;
    }
    std::uint32_t const bytes = length * sizeof(char16_t);
    std::memcpy(block, &bytes, sizeof(bytes));
    auto* const string = reinterpret_cast<char16_t*>(block + sizeof(std::uint32_t));
    if (length) {
        std::memcpy(string, text, length * sizeof(char16_t));
    }
    string[length] = u'\0';
    return string;
}

inline void FreePlatformString(BSTR const string) {
    if (string) {
        std::free(reinterpret_cast<unsigned char*>(string) - sizeof(std::uint32_t));
    }
}
#endif

// Class, module and contract names are ASCII; anything else is kept as '?', which matches no name.
inline std::string Narrow(HSTRING const string) {
    std::string narrow;
    std::uint32_t length = 0;
    char16_t const* const text = RawText(string, &length);
    for (std::uint32_t i = 0; i < length; ++i) {
        narrow.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
    }
    return narrow;
}

// The text of a platform string an error object hands out: null, or code units of any content.
struct PlatformText {
    bool null = true;
    std::u16string units;
};

// An error object as a test described it (StandinSetErrorObject), with its texts.
struct ErrorObjectShape {
    unsigned faces = 0;
    HRESULT described_code = 0; // 0: the failing code
    HRESULT details_result = S_OK;
    HRESULT description_result = S_OK;
    HRESULT reference_result = S_OK;
    PlatformText description;
    PlatformText restricted_description;
    PlatformText capability_sid;
    PlatformText reference;
};

// A platform string an error object handed out, as StandinStringsNotFreed looks at it again.
struct HandedOutString {
    BSTR string;
    char16_t first[2]; // its first code units, up to two, the terminator included
    std::uint32_t count;
};

// ---------------------------------------------------------------------------------------------------------
// The simulated machine (machine.cpp)

// A place tests steer: a class's activation, or one method.
struct Site {
    int calls = 0;
    HRESULT injected = S_OK;
    int injected_count = 0;
    bool held = false;
    int waiting = 0;
    void (*callback)(void* context) = nullptr;
    void* callback_context = nullptr;
    int overrun = 0; // bytes a successful call writes past its out-value
};

struct Waveform {
    char const* name;
    std::uint16_t value; // the HID usage Windows 11 answers
};

// Getters of IKnownSimpleHapticsControllerWaveformsStatics2 in slot order, from slot 6.
inline constexpr Waveform kWaveformSlots[] = {
    {"BrushContinuous", 0x100F}, {"ChiselMarkerContinuous", 0x100E}, {"EraserContinuous", 0x1010},
    {"Error", 0x100A},           {"GalaxyPenContinuous", 0x1011},    {"Hover", 0x1008},
    {"InkContinuous", 0x100B},   {"MarkerContinuous", 0x100D},       {"PencilContinuous", 0x100C},
    {"Success", 0x1009},
};

// How error objects left by failures from one origin answer QueryInterface for a face, in place of what their
// faces say (StandinSetFaceAnswer).
struct FaceAnswer {
    bool set = false; // otherwise: as the object's faces say
    HRESULT result = S_OK;
    bool with_object = true; // after a success: the face, or null
};
struct FaceAnswers {
    FaceAnswer restricted;  // IRestrictedErrorInfo
    FaceAnswer propagation; // ILanguageExceptionErrorInfo2
};

// What the simulated machine is, as it starts and as tests steer and count it: everything StandinReset puts
// back.
struct MachineState {
    int windows_version = 11;
    std::uint16_t contract_major = 15;
    int contract_answer = -1; // the byte the contract query writes; -1: as contract_major says
    bool mta = false;
    int mta_usages = 0;
    int ro_calls = 0;

    std::map<std::string, Site> sites;
    std::map<std::string, bool> non_agile;
    std::map<std::string, bool> agile_without_object;
    std::map<std::string, bool> unregistered;
    std::map<std::string, bool> serving_modules;
    std::map<std::string, bool> modules_without_statics;
    std::map<std::string, bool> modules_yielding_nothing;
    std::map<std::string, bool> modules_leaving_error_info;
    std::map<std::string, bool> legacy_error_info;      // by origin
    std::map<std::string, bool> silent_failures;        // by origin: its failures leave nothing
    std::map<std::string, HRESULT> described_codes;     // by origin: the code its error objects claim
    std::map<std::string, ErrorObjectShape> error_objects; // by origin: the objects its failures leave
    std::map<std::string, FaceAnswers> face_answers;    // by origin: how its objects answer for their faces
    std::vector<HandedOutString> handed_out;            // the strings error objects handed out, not known freed
    int strings_handed_out = 0;
    bool origination_works = true;
    bool garbage_on_failure = false;
    std::map<std::string, std::uint16_t> waveforms;
    std::string last_contract;
    std::uint16_t last_major = 0;
    std::string module_log;

    MachineState(); // the machine STANDIN_WINDOWS_VERSION names, as it boots
};

// One per process (TheMachine), never torn down.
struct Machine : MachineState {
    std::mutex mutex;
    std::condition_variable changed;

    // One call arrives at a site: counted, handed to the site's callback, held while the site is held, then
    // answered with the injected code if one is pending (S_OK otherwise).
    HRESULT Enter(std::string const& name);

    // A successful call at a site has written its out-value, `size` bytes at `value`: it writes as many bytes
    // past it as a test asked for (StandinOverrun), as a faulty class module would.
    void OverrunPast(std::string const& name, void* value, std::size_t size);

    // Back to the machine as it booted (StandinReset), with no call in progress.
    void Reset();
};

Machine& TheMachine();

// A call that fails: its out-value gets null, or garbage if a test asked for it; returns the code.
HRESULT Fail(HRESULT code, void** out);

// How many times code touched the garbage.
int GarbageTouches();

// ---------------------------------------------------------------------------------------------------------
// Error information (errorinfo.cpp; the thread's holding in errorinfo_posix.cpp or errorinfo_windows.cpp)

// The calling thread's error information: any COM object. Set adds a reference of its own and releases what
// was held; Take hands the held reference to the caller and leaves the thread without one.
void SetThreadErrorInfo(void* info);
void* TakeThreadErrorInfo();

// A failure leaves error information on the calling thread, naming where it arose, as RoOriginateError
// does (errorinfo.cpp tells its texts); returns the code.
HRESULT Originate(HRESULT code, std::string origin);

// What RoOriginateLanguageException leaves on the calling thread: error information of `code` described by
// `message` (empty for none).
void OriginateLanguageException(HRESULT code, std::u16string const& message);

// A platform string of `text` for an error object to hand out, counted (StandinStringsHandedOut); null for
// the null text.
BSTR HandOut(PlatformText const& text);

// The garbage a failing call may leave in a string out-parameter: a pointer that is no string at all.
BSTR GarbageString();

// Error objects alive, and how often one was told of an exception's propagation.
int LiveErrorObjects();
int PropagationContexts();

// The origin of a stand-in error object, through any of its interfaces: "" for another module's object.
std::string ErrorObjectOrigin(void* object);

// For a reset: how often error objects were told of an exception's propagation back to 0, and the calling
// thread's error information dropped.
void ResetErrorInfo();

// The strings error objects handed out, and how many of them are not freed yet (-1: cannot tell).
int StringsHandedOut();
int StringsNotFreed();

// The origin of the error information the calling thread holds: "" if none.
std::string ThreadErrorOrigin();

// ---------------------------------------------------------------------------------------------------------
// The two runtime classes (classes.cpp)

enum class ClassKind { ApiInformation, Waveforms };

// Which class an activation name names, if either.
bool KindOf(std::string const& class_name, ClassKind* kind);

// Whether the machine has the class registered, and which it is.
bool IsRegistered(std::string const& class_name, ClassKind* kind);

// A class's activation, wherever it is asked for (combase's RoGetActivationFactory, a class module's
// DllGetActivationFactory), once the entry point has found the class: the call arrives at the class's site
// (counted, held, steered, Machine::Enter); a code a test injected there is answered as a failure with error
// information from `origin`, or as a success that hands out no object; otherwise `iid` of a new factory is
// handed out, one that answers to the class's statics interface unless `with_statics` is false.
HRESULT ActivateAtSite(ClassKind kind, std::string const& class_name, std::string origin, GUID const& iid,
                       void** factory, bool with_statics = true);

// References held on the stand-in's factories, across all of them.
int LiveReferences();

// For a reset: every factory still alive is deleted with the references held on it, which nothing may use
// any more.
void ReclaimFactories();

} // namespace standin
