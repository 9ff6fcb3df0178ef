// The stand-in Windows Runtime: the two runtime classes the library reaches, a simulated machine behind them,
// and the controls tests steer it by (standin.h).
//
// On POSIX this is combase.so: combase's entry points too, the least of them that lets the library run,
// modelled on how Windows behaves. On Windows (for tests under Wine, whose combase is real) it is a class
// module, StandinClasses.dll, activated through the registry like any other.
//
// Interfaces are laid out by hand, slot by slot, from the published ABI: this file shares no declaration
// with the library, so a slot the library gets wrong shows up as a wrong answer.

#define STANDIN_BUILDING_RUNTIME
#include "standin.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#if defined(_WIN32)
// Only these two of the Windows API, declared here: <windows.h> claims the names this file defines itself.
extern "C" __declspec(dllimport) void* __stdcall LoadLibraryW(wchar_t const* file);
extern "C" __declspec(dllimport) void* __stdcall GetProcAddress(void* module, char const* name);
#define STANDIN_EXPORT extern "C" __declspec(dllexport)
#else
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

using HRESULT = std::int32_t;

constexpr HRESULT S_OK = 0;
[[maybe_unused]] constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
[[maybe_unused]] constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
[[maybe_unused]] constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
[[maybe_unused]] constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

struct GUID {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};

bool operator==(GUID const& left, GUID const& right) {
    return std::memcmp(&left, &right, sizeof(GUID)) == 0;
}

constexpr GUID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID IID_IInspectable{0xAF86E2E0, 0xB12D, 0x4C6A, {0x9C, 0x5A, 0xD7, 0xAA, 0x65, 0x10, 0x1E, 0x90}};
constexpr GUID IID_IActivationFactory{0x00000035, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID IID_IAgileObject{0x94EA2B94, 0xE9CC, 0x49E0, {0xC0, 0xFF, 0xEE, 0x64, 0xCA, 0x8F, 0x5B, 0x90}};
constexpr GUID IID_IErrorInfo{0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
constexpr GUID IID_IRestrictedErrorInfo{0x82BA7092, 0x4C88, 0x427D, {0xA7, 0xBC, 0x16, 0xDD, 0x93, 0xFE, 0xB6, 0x7E}};
constexpr GUID IID_IApiInformationStatics{
    0x997439FE, 0xF681, 0x4A11, {0xB4, 0x16, 0xC1, 0x3A, 0x47, 0xE8, 0xBA, 0x36}};
constexpr GUID IID_IKnownSimpleHapticsControllerWaveformsStatics2{
    0xA7D24C27, 0xB79D, 0x510A, {0xBF, 0x79, 0xFF, 0x6D, 0x49, 0x17, 0x3E, 0x1D}};

constexpr char kApiInformation[] = "Windows.Foundation.Metadata.ApiInformation";
constexpr char kWaveforms[] = "Windows.Devices.Haptics.KnownSimpleHapticsControllerWaveforms";
constexpr char kUniversalApiContract[] = "Windows.Foundation.UniversalApiContract";

// ---------------------------------------------------------------------------------------------------------
// Platform strings: only fast-pass references, whose header lives with the caller

struct StringReference {
    std::uint32_t flags; // 1: a reference, not owned
    std::uint32_t length;
    char16_t const* text;
    std::uint64_t reserved;
};
static_assert(sizeof(StringReference) == 24, "HSTRING_HEADER is 24 bytes on 64-bit targets");

// The text of a platform string: our own references here, the real combase's strings on Windows.
char16_t const* RawText(void* const string, std::uint32_t* const length) {
#if defined(_WIN32)
    using Function = wchar_t const*(__stdcall*)(void*, std::uint32_t*);
    static auto const get_raw_buffer =
        reinterpret_cast<Function>(GetProcAddress(LoadLibraryW(L"combase.dll"), "WindowsGetStringRawBuffer"));
    return reinterpret_cast<char16_t const*>(get_raw_buffer(string, length));
#else
    auto const* const reference = static_cast<StringReference const*>(string);
    *length = reference ? reference->length : 0;
    return reference ? reference->text : u"";
#endif
}

// Class, module and contract names are ASCII; anything else is kept as '?', which matches no name.
std::string Narrow(void* const string) {
    std::string narrow;
    std::uint32_t length = 0;
    char16_t const* const text = RawText(string, &length);
    for (std::uint32_t i = 0; i < length; ++i) {
        narrow.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
    }
    return narrow;
}

std::size_t CopyOut(std::string const& text, char* const buffer, std::size_t const size) {
    if (buffer && size > 0) {
        std::size_t const count = text.size() < size - 1 ? text.size() : size - 1;
        std::memcpy(buffer, text.data(), count);
        buffer[count] = '\0';
    }
    return text.size();
}

// ---------------------------------------------------------------------------------------------------------
// The simulated machine

struct Site {
    int calls = 0;
    HRESULT injected = S_OK;
    int injected_count = 0;
    bool held = false;
    int waiting = 0;
};

struct Waveform {
    char const* name;
    std::uint16_t value; // the HID usage Windows 11 answers
};

// Getters of IKnownSimpleHapticsControllerWaveformsStatics2 in slot order, from slot 6.
constexpr Waveform kWaveformSlots[] = {
    {"BrushContinuous", 0x100F}, {"ChiselMarkerContinuous", 0x100E}, {"EraserContinuous", 0x1010},
    {"Error", 0x100A},           {"GalaxyPenContinuous", 0x1011},    {"Hover", 0x1008},
    {"InkContinuous", 0x100B},   {"MarkerContinuous", 0x100D},       {"PencilContinuous", 0x100C},
    {"Success", 0x1009},
};

struct Machine {
    std::mutex mutex;
    std::condition_variable changed;

    int windows_version = 11;
    std::uint16_t contract_major = 15;
    bool mta = false;
    int mta_usages = 0;
    int ro_calls = 0;

    std::map<std::string, Site> sites;
    std::map<std::string, bool> non_agile;
    std::map<std::string, bool> unregistered;
    std::map<std::string, bool> serving_modules;
    std::map<std::string, std::uint16_t> waveforms;
    std::string last_contract;
    std::uint16_t last_major = 0;
    std::string module_log;

    Machine() {
        if (char const* const version = std::getenv("STANDIN_WINDOWS_VERSION")) {
            if (std::strcmp(version, "10") == 0) {
                windows_version = 10;
                contract_major = 10; // every Windows 10 release is below 14
            } else if (std::strcmp(version, "11") != 0) {
                std::fprintf(stderr, "standin: STANDIN_WINDOWS_VERSION must be 10 or 11, not \"%s\"\n", version);
                std::abort();
            }
        }
        for (Waveform const& waveform : kWaveformSlots) {
            waveforms[waveform.name] = waveform.value;
        }
#if defined(STANDIN_DEFAULT_SERVING_MODULE)
        serving_modules[STANDIN_DEFAULT_SERVING_MODULE] = true;
#endif
    }

    // One call arrives at a site: counted, held while the site is held, then answered with an injected
    // failure if one is pending.
    HRESULT Enter(std::string const& name) {
        std::unique_lock lock(mutex);
        Site& site = sites[name];
        ++site.calls;
        if (site.held) {
            ++site.waiting;
            changed.notify_all();
            changed.wait(lock, [&] { return !site.held; });
            --site.waiting;
        }
        if (site.injected_count > 0) {
            --site.injected_count;
            return site.injected;
        }
        return S_OK;
    }
};

Machine& TheMachine() {
    static Machine machine;
    return machine;
}

std::atomic<int> g_live_references{0};

// ---------------------------------------------------------------------------------------------------------
// Error information: one object per failure, held per thread

struct UnknownVtbl {
    HRESULT (*QueryInterface)(void* self, GUID const& iid, void** object);
    std::uint32_t (*AddRef)(void* self);
    std::uint32_t (*Release)(void* self);
};

struct ErrorInfo {
    UnknownVtbl const* vtbl;
    std::atomic<std::uint32_t> references{1};
    HRESULT code;
    std::string origin;
};

HRESULT ErrorInfoQueryInterface(void* const self, GUID const& iid, void** const object);
std::uint32_t ErrorInfoAddRef(void* const self) {
    return ++static_cast<ErrorInfo*>(self)->references;
}
std::uint32_t ErrorInfoRelease(void* const self) {
    auto* const info = static_cast<ErrorInfo*>(self);
    std::uint32_t const remaining = --info->references;
    if (remaining == 0) {
        delete info;
    }
    return remaining;
}
constexpr UnknownVtbl kErrorInfoVtbl{ErrorInfoQueryInterface, ErrorInfoAddRef, ErrorInfoRelease};

HRESULT ErrorInfoQueryInterface(void* const self, GUID const& iid, void** const object) {
    if (!object) {
        return E_POINTER;
    }
    if (iid == IID_IUnknown || iid == IID_IErrorInfo || iid == IID_IRestrictedErrorInfo) {
        ErrorInfoAddRef(self);
        *object = self;
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The calling thread's error information; given back when the thread ends.
struct ThreadError {
    ErrorInfo* info = nullptr;
    ~ThreadError() { Set(nullptr); }
    void Set(ErrorInfo* const replacement) {
        if (replacement) {
            ErrorInfoAddRef(replacement);
        }
        if (info) {
            ErrorInfoRelease(info);
        }
        info = replacement;
    }
};
thread_local ThreadError t_error;

// A failure leaves error information on the thread, as RoOriginateError does. On Windows it is only kept
// here, never given to the real combase.
HRESULT Originate(HRESULT const code, std::string origin) {
    auto* const info = new ErrorInfo{&kErrorInfoVtbl, {1}, code, std::move(origin)};
    t_error.Set(info);
    ErrorInfoRelease(info);
    return code;
}

// ---------------------------------------------------------------------------------------------------------
// Activation factories, which are also the statics of their class

enum class ClassKind { ApiInformation, Waveforms };

struct InspectableVtbl {
    UnknownVtbl unknown;
    HRESULT (*GetIids)(void* self, std::uint32_t* count, GUID** iids);
    HRESULT (*GetRuntimeClassName)(void* self, void** name);
    HRESULT (*GetTrustLevel)(void* self, std::int32_t* level);
};

struct ActivationFactoryVtbl {
    InspectableVtbl inspectable;
    HRESULT (*ActivateInstance)(void* self, void** instance);
};

using Present = std::uint8_t;
using HSTRING = void*;

struct ApiInformationStaticsVtbl {
    InspectableVtbl inspectable;
    HRESULT (*IsTypePresent)(void*, HSTRING, Present*);                                 // 6
    HRESULT (*IsMethodPresent)(void*, HSTRING, HSTRING, Present*);                      // 7
    HRESULT (*IsMethodPresentWithArity)(void*, HSTRING, HSTRING, std::uint32_t, Present*); // 8
    HRESULT (*IsEventPresent)(void*, HSTRING, HSTRING, Present*);                       // 9
    HRESULT (*IsPropertyPresent)(void*, HSTRING, HSTRING, Present*);                    // 10
    HRESULT (*IsReadOnlyPropertyPresent)(void*, HSTRING, HSTRING, Present*);            // 11
    HRESULT (*IsWriteablePropertyPresent)(void*, HSTRING, HSTRING, Present*);           // 12
    HRESULT (*IsEnumNamedValuePresent)(void*, HSTRING, HSTRING, Present*);              // 13
    HRESULT (*IsApiContractPresentByMajor)(void*, HSTRING, std::uint16_t, Present*);    // 14
    HRESULT (*IsApiContractPresentByMajorAndMinor)(void*, HSTRING, std::uint16_t, std::uint16_t, Present*); // 15
};

struct WaveformsStatics2Vtbl {
    InspectableVtbl inspectable;
    HRESULT (*getters[10])(void*, std::uint16_t*); // slots 6 to 15, in the order of kWaveformSlots
};

// One object, three interfaces: each interface pointer is the address of its vtable pointer.
struct Factory {
    ActivationFactoryVtbl const* factory_vtbl; // IUnknown, IInspectable, IActivationFactory
    void const* statics_vtbl;                  // the class's statics interface
    UnknownVtbl const* agile_vtbl;             // IAgileObject
    std::atomic<std::uint32_t> references{1};
    ClassKind kind;
    bool agile;
    bool has_statics;
};

template <int Slot>
Factory* FactoryOf(void* const interface_pointer) {
    return reinterpret_cast<Factory*>(static_cast<void const**>(interface_pointer) - Slot);
}

HRESULT FactoryQueryInterface(Factory* const factory, GUID const& iid, void** const object) {
    if (!object) {
        return E_POINTER;
    }
    GUID const& statics_iid = factory->kind == ClassKind::ApiInformation
                                  ? IID_IApiInformationStatics
                                  : IID_IKnownSimpleHapticsControllerWaveformsStatics2;
    void* found = nullptr;
    if (iid == IID_IUnknown || iid == IID_IInspectable || iid == IID_IActivationFactory) {
        found = &factory->factory_vtbl;
    } else if (iid == statics_iid && factory->has_statics) {
        found = &factory->statics_vtbl;
    } else if (iid == IID_IAgileObject && factory->agile) {
        found = &factory->agile_vtbl;
    }
    *object = found;
    if (!found) {
        return E_NOINTERFACE;
    }
    ++factory->references;
    ++g_live_references;
    return S_OK;
}

std::uint32_t FactoryAddRef(Factory* const factory) {
    ++g_live_references;
    return ++factory->references;
}

std::uint32_t FactoryRelease(Factory* const factory) {
    --g_live_references;
    std::uint32_t const remaining = --factory->references;
    if (remaining == 0) {
        delete factory;
    }
    return remaining;
}

template <int Slot>
HRESULT QueryInterfaceAt(void* const self, GUID const& iid, void** const object) {
    return FactoryQueryInterface(FactoryOf<Slot>(self), iid, object);
}
template <int Slot>
std::uint32_t AddRefAt(void* const self) {
    return FactoryAddRef(FactoryOf<Slot>(self));
}
template <int Slot>
std::uint32_t ReleaseAt(void* const self) {
    return FactoryRelease(FactoryOf<Slot>(self));
}

HRESULT GetIids(void*, std::uint32_t* const count, GUID** const iids) {
    if (!count || !iids) {
        return E_POINTER;
    }
    *count = 0;
    *iids = nullptr;
    return S_OK;
}
HRESULT GetRuntimeClassName(void*, void** const name) {
    if (name) {
        *name = nullptr;
    }
    return E_NOTIMPL;
}
HRESULT GetTrustLevel(void*, std::int32_t* const level) {
    if (!level) {
        return E_POINTER;
    }
    *level = 0; // BaseTrust
    return S_OK;
}
HRESULT ActivateInstance(void*, void** const instance) {
    if (instance) {
        *instance = nullptr;
    }
    return E_NOTIMPL; // both classes are static
}

template <int Slot>
constexpr InspectableVtbl kInspectableAt{
    {QueryInterfaceAt<Slot>, AddRefAt<Slot>, ReleaseAt<Slot>}, GetIids, GetRuntimeClassName, GetTrustLevel};

constexpr ActivationFactoryVtbl kFactoryVtbl{kInspectableAt<0>, ActivateInstance};
constexpr UnknownVtbl kAgileVtbl{QueryInterfaceAt<2>, AddRefAt<2>, ReleaseAt<2>};

// ApiInformation: only the contract question is answered; the other queries are not needed here.
template <typename... Args>
HRESULT NotImplemented(void*, Args...) {
    return E_NOTIMPL;
}

HRESULT IsApiContractPresentByMajor(void*, HSTRING const contract, std::uint16_t const major, Present* const present) {
    Machine& machine = TheMachine();
    if (HRESULT const injected = machine.Enter("IsApiContractPresent"); injected < 0) {
        return Originate(injected, "IsApiContractPresent");
    }
    if (!present) {
        return E_POINTER;
    }
    std::string const name = Narrow(contract);
    std::lock_guard lock(machine.mutex);
    machine.last_contract = name;
    machine.last_major = major;
    *present = name == kUniversalApiContract && major <= machine.contract_major;
    return S_OK;
}

constexpr ApiInformationStaticsVtbl kApiInformationStaticsVtbl{
    kInspectableAt<1>,
    NotImplemented<HSTRING, Present*>,
    NotImplemented<HSTRING, HSTRING, Present*>,
    NotImplemented<HSTRING, HSTRING, std::uint32_t, Present*>,
    NotImplemented<HSTRING, HSTRING, Present*>,
    NotImplemented<HSTRING, HSTRING, Present*>,
    NotImplemented<HSTRING, HSTRING, Present*>,
    NotImplemented<HSTRING, HSTRING, Present*>,
    NotImplemented<HSTRING, HSTRING, Present*>,
    IsApiContractPresentByMajor,
    NotImplemented<HSTRING, std::uint16_t, std::uint16_t, Present*>,
};

template <int Index>
HRESULT GetWaveform(void*, std::uint16_t* const value) {
    Machine& machine = TheMachine();
    char const* const name = kWaveformSlots[Index].name;
    if (HRESULT const injected = machine.Enter(name); injected < 0) {
        return Originate(injected, name);
    }
    if (!value) {
        return E_POINTER;
    }
    std::lock_guard lock(machine.mutex);
    *value = machine.waveforms[name];
    return S_OK;
}

constexpr WaveformsStatics2Vtbl kWaveformsStatics2Vtbl{
    kInspectableAt<1>,
    {GetWaveform<0>, GetWaveform<1>, GetWaveform<2>, GetWaveform<3>, GetWaveform<4>, GetWaveform<5>,
     GetWaveform<6>, GetWaveform<7>, GetWaveform<8>, GetWaveform<9>},
};

bool KindOf(std::string const& class_name, ClassKind* const kind) {
    if (class_name == kApiInformation) {
        *kind = ClassKind::ApiInformation;
        return true;
    }
    if (class_name == kWaveforms) {
        *kind = ClassKind::Waveforms;
        return true;
    }
    return false;
}

// Whether the machine knows the class by that name, and which it is.
[[maybe_unused]] bool IsRegistered(std::string const& class_name, ClassKind* const kind) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    return KindOf(class_name, kind) && !machine.unregistered[class_name];
}

// A new factory with one reference, as the class's module would hand it out.
Factory* NewFactory(ClassKind const kind, std::string const& class_name) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    auto* const factory = new Factory{};
    factory->factory_vtbl = &kFactoryVtbl;
    factory->statics_vtbl = kind == ClassKind::ApiInformation ? static_cast<void const*>(&kApiInformationStaticsVtbl)
                                                             : static_cast<void const*>(&kWaveformsStatics2Vtbl);
    factory->agile_vtbl = &kAgileVtbl;
    factory->kind = kind;
    factory->agile = !machine.non_agile[class_name];
    // The second waveform statics, with the pen waveforms, came with Windows 11.
    factory->has_statics = kind == ClassKind::ApiInformation || machine.windows_version >= 11;
    ++g_live_references;
    return factory;
}

// Hands out `iid` of a new factory for the class; the factory's own reference is dropped.
HRESULT Activate(ClassKind const kind, std::string const& class_name, GUID const& iid, void** const result) {
    Factory* const factory = NewFactory(kind, class_name);
    HRESULT const hr = FactoryQueryInterface(factory, iid, result);
    FactoryRelease(factory);
    return hr;
}

} // namespace

#if !defined(_WIN32)
// =========================================================================================================
// combase entry points
// =========================================================================================================

// ---- WindowsCreateStringReference -----------------------------------------------------------------------
STANDIN_EXPORT HRESULT WindowsCreateStringReference(char16_t const* const text, std::uint32_t const length,
                                                    void* const header, void** const string) {
    if (!header || !string || (!text && length != 0)) {
        return E_INVALIDARG;
    }
    *string = nullptr;
    if (length == 0) {
        return S_OK; // the empty string is the null HSTRING
    }
    if (text[length] != u'\0') {
        return E_INVALIDARG; // a reference must be zero-terminated
    }
    auto* const reference = static_cast<StringReference*>(header);
    *reference = StringReference{1, length, text, 0};
    *string = reference;
    return S_OK;
}

// ---- WindowsDeleteString --------------------------------------------------------------------------------
STANDIN_EXPORT HRESULT WindowsDeleteString(void*) {
    return S_OK; // references own nothing
}

// ---- WindowsGetStringRawBuffer --------------------------------------------------------------------------
STANDIN_EXPORT char16_t const* WindowsGetStringRawBuffer(void* const string, std::uint32_t* const length) {
    auto const* const reference = static_cast<StringReference const*>(string);
    if (length) {
        *length = reference ? reference->length : 0;
    }
    return reference ? reference->text : u"";
}

// ---- GetErrorInfo ---------------------------------------------------------------------------------------
STANDIN_EXPORT HRESULT GetErrorInfo(std::uint32_t const reserved, void** const info) {
    if (reserved != 0) {
        return E_INVALIDARG;
    }
    if (!info) {
        return E_POINTER;
    }
    *info = t_error.info; // the thread's reference moves to the caller
    t_error.info = nullptr;
    return *info ? S_OK : S_FALSE;
}

// ---- SetErrorInfo ---------------------------------------------------------------------------------------
STANDIN_EXPORT HRESULT SetErrorInfo(std::uint32_t const reserved, void* const info) {
    if (reserved != 0) {
        return E_INVALIDARG;
    }
    t_error.Set(static_cast<ErrorInfo*>(info));
    return S_OK;
}

#ifndef STANDIN_WITHOUT_CO_INCREMENT_MTA_USAGE
// ---- CoIncrementMTAUsage --------------------------------------------------------------------------------
STANDIN_EXPORT HRESULT CoIncrementMTAUsage(void** const cookie) {
    if (!cookie) {
        return E_INVALIDARG;
    }
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    machine.mta = true;
    ++machine.mta_usages;
    *cookie = &machine;
    return S_OK;
}
#endif

#ifndef STANDIN_WITHOUT_RO_GET_ACTIVATION_FACTORY
// ---- RoGetActivationFactory -----------------------------------------------------------------------------
STANDIN_EXPORT HRESULT RoGetActivationFactory(void* const class_id, GUID const& iid, void** const factory) {
    if (!factory) {
        return E_POINTER;
    }
    *factory = nullptr;
    if (!class_id) {
        return E_INVALIDARG;
    }
    Machine& machine = TheMachine();
    std::string const class_name = Narrow(class_id);
    {
        std::lock_guard lock(machine.mutex);
        ++machine.ro_calls;
        // A thread that never initialised the runtime, in a process without a multithreaded apartment.
        if (!machine.mta) {
            return CO_E_NOTINITIALIZED;
        }
    }
    ClassKind kind;
    if (!IsRegistered(class_name, &kind)) {
        return Originate(REGDB_E_CLASSNOTREG, "combase");
    }
    if (HRESULT const injected = machine.Enter(class_name); injected < 0) {
        return Originate(injected, "combase");
    }
    return Activate(kind, class_name, iid, factory);
}
#endif

#else
// =========================================================================================================
// The class module's entry point: the classes as the registry names them
// =========================================================================================================

// ---- DllGetActivationFactory ----------------------------------------------------------------------------
STANDIN_EXPORT HRESULT DllGetActivationFactory(void* const class_id, void** const factory) {
    if (!factory) {
        return E_POINTER;
    }
    *factory = nullptr;
    Machine& machine = TheMachine();
    std::string const class_name = Narrow(class_id);
    ClassKind kind;
    if (!IsRegistered(class_name, &kind)) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    if (HRESULT const injected = machine.Enter(class_name); injected < 0) {
        return injected;
    }
    return Activate(kind, class_name, IID_IActivationFactory, factory);
}
#endif

// =========================================================================================================
// Controls
// =========================================================================================================

STANDIN_EXPORT void StandinInject(char const* const site, std::int32_t const hresult, int const count) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    Site& entry = machine.sites[site];
    entry.injected = hresult;
    entry.injected_count = count;
}

STANDIN_EXPORT void StandinHold(char const* const site) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    machine.sites[site].held = true;
}

STANDIN_EXPORT void StandinWaitHeld(char const* const site, int const count) {
    Machine& machine = TheMachine();
    std::unique_lock lock(machine.mutex);
    Site& entry = machine.sites[site];
    machine.changed.wait(lock, [&] { return entry.waiting >= count; });
}

STANDIN_EXPORT void StandinRelease(char const* const site) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    machine.sites[site].held = false;
    machine.changed.notify_all();
}

STANDIN_EXPORT void StandinSetAgile(char const* const class_name, bool const agile) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    machine.non_agile[class_name] = !agile;
}

STANDIN_EXPORT void StandinSetRegistered(char const* const class_name, bool const registered) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    machine.unregistered[class_name] = !registered;
}

STANDIN_EXPORT void StandinSetModuleServes(char const* const module, bool const serves) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    machine.serving_modules[module] = serves;
}

STANDIN_EXPORT void StandinSetContractMajor(std::uint16_t const major) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    machine.contract_major = major;
}

STANDIN_EXPORT void StandinSetWaveform(char const* const getter, std::uint16_t const value) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    machine.waveforms[getter] = value;
}

STANDIN_EXPORT int StandinCalls(char const* const site) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    auto const found = machine.sites.find(site);
    return found == machine.sites.end() ? 0 : found->second.calls;
}

STANDIN_EXPORT int StandinRoGetActivationFactoryCalls() {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    return machine.ro_calls;
}

STANDIN_EXPORT int StandinMtaUsages() {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    return machine.mta_usages;
}

STANDIN_EXPORT int StandinLiveReferences() {
    return g_live_references.load();
}

STANDIN_EXPORT std::size_t StandinLastContractName(char* const buffer, std::size_t const size) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    return CopyOut(machine.last_contract, buffer, size);
}

STANDIN_EXPORT std::uint16_t StandinLastContractMajor() {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    return machine.last_major;
}

STANDIN_EXPORT std::size_t StandinModuleLog(char* const buffer, std::size_t const size) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    return CopyOut(machine.module_log, buffer, size);
}

STANDIN_EXPORT std::size_t StandinThreadErrorOrigin(char* const buffer, std::size_t const size) {
    return CopyOut(t_error.info ? t_error.info->origin : std::string(), buffer, size);
}

STANDIN_EXPORT std::int32_t StandinThreadErrorCode() {
    return t_error.info ? t_error.info->code : S_OK;
}

STANDIN_EXPORT void StandinNoteModule(char const* const event, char const* const module) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    if (!machine.module_log.empty()) {
        machine.module_log += ' ';
    }
    machine.module_log += std::string(event) + ':' + module;
}

STANDIN_EXPORT std::int32_t StandinModuleGetActivationFactory(char const* const module, void* const class_id,
                                                              void** const factory) {
    if (!factory) {
        return E_POINTER;
    }
    *factory = nullptr;
    Machine& machine = TheMachine();
    std::string const class_name = Narrow(class_id);
    ClassKind kind;
    bool serves;
    {
        std::lock_guard lock(machine.mutex);
        serves = machine.serving_modules[module] && KindOf(class_name, &kind);
    }
    if (!serves) {
        return Originate(CLASS_E_CLASSNOTAVAILABLE, module);
    }
    if (HRESULT const injected = machine.Enter(class_name); injected < 0) {
        return Originate(injected, module);
    }
    return Activate(kind, class_name, IID_IActivationFactory, factory);
}
