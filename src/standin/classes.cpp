// The two runtime classes: each an activation factory that is also the class's statics, with an IAgileObject
// face unless a test says otherwise.

#include "internal.h"

#include <set>

namespace standin {
namespace {

// Serves activation factories whose interfaces are hand-laid tables of function pointers.
// ActivateAtSite first asks the machine for an injected result, then makes a factory with
// NewFactory, gets the requested interface from FactoryQueryInterface and drops the creation
// reference. A later call enters through a table whose functions find the factory again by
// counting back from the interface pointer. The getters take their answers from the shared machine
// under its mutex. A registry with its own mutex and one process-wide reference count follow the
// factories until their last release or ReclaimFactories.
std::atomic<int> g_live_references{0};

// UnknownVtbl in front supplies slots 0 to 2, so these functions are slots 3 to 5 and whatever
// follows an InspectableVtbl starts at slot 6. Callers reach a function by its position, so the
// member order is part of the interface.
struct InspectableVtbl {
    UnknownVtbl unknown;
    HRESULT (*GetIids)(void* self, std::uint32_t* count, GUID** iids);
    HRESULT (*GetRuntimeClassName)(void* self, HSTRING* name);
    HRESULT (*GetTrustLevel)(void* self, std::int32_t* level);
};

struct ActivationFactoryVtbl {
    InspectableVtbl inspectable;
    HRESULT (*ActivateInstance)(void* self, void** instance);
};

using Present = std::uint8_t;

struct ApiInformationStaticsVtbl {
    InspectableVtbl inspectable;
    HRESULT (*IsTypePresent)(void*, HSTRING, Present*);                                    // 6
    HRESULT (*IsMethodPresent)(void*, HSTRING, HSTRING, Present*);                         // 7
    HRESULT (*IsMethodPresentWithArity)(void*, HSTRING, HSTRING, std::uint32_t, Present*); // 8
    HRESULT (*IsEventPresent)(void*, HSTRING, HSTRING, Present*);                          // 9
    HRESULT (*IsPropertyPresent)(void*, HSTRING, HSTRING, Present*);                       // 10
    HRESULT (*IsReadOnlyPropertyPresent)(void*, HSTRING, HSTRING, Present*);               // 11
    HRESULT (*IsWriteablePropertyPresent)(void*, HSTRING, HSTRING, Present*);              // 12
    HRESULT (*IsEnumNamedValuePresent)(void*, HSTRING, HSTRING, Present*);                 // 13
    HRESULT (*IsApiContractPresentByMajor)(void*, HSTRING, std::uint16_t, Present*);       // 14
    HRESULT (*IsApiContractPresentByMajorAndMinor)(void*, HSTRING, std::uint16_t, std::uint16_t, Present*); // 15
};

struct WaveformsStatics2Vtbl {
    InspectableVtbl inspectable;
    HRESULT (*getters[10])(void*, std::uint16_t*); // slots 6 to 15, in the order of kWaveformSlots
};

// One object, three interfaces: each interface pointer is the address of its vtable pointer.
struct Factory {
    // The three table pointers have to stay first and in this order: FactoryOf counts back from
    // them in whole pointers, 0 for this one, 1 for the statics and 2 for IAgileObject.
    ActivationFactoryVtbl const* factory_vtbl; // IUnknown, IInspectable, IActivationFactory
    void const* statics_vtbl;                  // the class's statics interface
    UnknownVtbl const* agile_vtbl;             // IAgileObject
    // Starts at 1 for the reference that NewFactory hands to its caller.
    std::atomic<std::uint32_t> references{1};
    ClassKind kind;
    bool agile;
    bool agile_without_object; // answers IAgileObject with success, and no object
    bool has_statics;
};

// Every factory alive, for a reset to reclaim (ReclaimFactories). Never destroyed, as the machine is not.
struct FactoryRegistry {
    // Guards `alive`. Where the machine's mutex is needed as well, that one is taken first, as in
    // NewFactory; keep the order, or two threads can block each other.
    std::mutex mutex;
    std::set<Factory*> alive;
};

// Held through a pointer so that no destructor runs at process exit: a factory released that late
// still finds the mutex and the set.
FactoryRegistry& Factories() {
    static FactoryRegistry* const registry = new FactoryRegistry;
    return *registry;
}

template <int Slot>
Factory* FactoryOf(void* const interface_pointer) {
    // An interface pointer is the address of a table pointer inside the Factory. With 8-byte
    // pointers the IAgileObject face lies at offset 16, and going back 2 pointers gives offset 0,
    // the Factory itself. A wrong Slot would land beside the object.
    return reinterpret_cast<Factory*>(static_cast<void const**>(interface_pointer) - Slot);
}

HRESULT FactoryQueryInterface(Factory* const factory, GUID const& iid, void** const object) {
    if (!object) {
        return E_POINTER;
    }
    GUID const& statics_iid = factory->kind == ClassKind::ApiInformation
                                  ? IID_IApiInformationStatics
                                  : IID_IKnownSimpleHapticsControllerWaveformsStatics2;
    // Tested before the `agile` flag, so it wins over it. No reference is added, because the
    // caller gets no object to release.
    if (iid == IID_IAgileObject && factory->agile_without_object) {
        *object = nullptr;
        return S_OK;
    }
    void* found = nullptr;
    // These three share one address whichever face is asked, which keeps COM's identity rule: two
    // IUnknown pointers are equal exactly when the object is the same.
    if (iid == IID_IUnknown || iid == IID_IInspectable || iid == IID_IActivationFactory) {
        found = &factory->factory_vtbl;
    } else if (iid == statics_iid && factory->has_statics) {
        found = &factory->statics_vtbl;
    } else if (iid == IID_IAgileObject && factory->agile) {
        found = &factory->agile_vtbl;
    }
    if (!found) {
        return Fail(E_NOINTERFACE, object);
    }
    *object = found;
    // One count serves the whole object, so a reference gained through one face may be released
    // through another.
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
    // Uses the value the atomic decrement returns, so just one thread sees 0. Reading `references`
    // again afterwards could touch an object another thread has already deleted.
    std::uint32_t const remaining = --factory->references;
    if (remaining == 0) {
        {
            // The factory leaves the registry before it is deleted, so the set keeps no pointer to
            // freed memory. The inner scope gives the lock back before the delete.
            FactoryRegistry& factories = Factories();
            std::lock_guard lock(factories.mutex);
            factories.alive.erase(factory);
        }
        delete factory;
    }
    return remaining;
}

// Each table needs its own copy of these three functions, because `self` arrives as a different
// address for each face and Slot is what corrects it.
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

// Succeeds with an empty list, so the caller has no array to free.
HRESULT GetIids(void*, std::uint32_t* const count, GUID** const iids) {
    if (!count || !iids) {
        return E_POINTER;
    }
    *count = 0;
    *iids = nullptr;
    return S_OK;
}
// Clears the name when there is somewhere to write it, then fails either way; a null `name` gives
// E_NOTIMPL too, not E_POINTER.
HRESULT GetRuntimeClassName(void*, HSTRING* const name) {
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

// Slot must be the position in Factory of the pointer that will refer to the table. The other
// three functions ignore `self`, so every Slot shares them.
template <int Slot>
constexpr InspectableVtbl kInspectableAt{
    {QueryInterfaceAt<Slot>, AddRefAt<Slot>, ReleaseAt<Slot>}, GetIids, GetRuntimeClassName, GetTrustLevel};

constexpr ActivationFactoryVtbl kFactoryVtbl{kInspectableAt<0>, ActivateInstance};
constexpr UnknownVtbl kAgileVtbl{QueryInterfaceAt<2>, AddRefAt<2>, ReleaseAt<2>};

// ---------------------------------------------------------------------------------------------------------
// Windows.Foundation.Metadata.ApiInformation: only the contract question is answered; the library asks no other.

HRESULT IsApiContractPresentByMajor(void*, HSTRING const contract, std::uint16_t const major, Present* const present) {
    Machine& machine = TheMachine();
    // Comes before the null check and the recording below: an injected failure is returned even
    // for a null `present`, and leaves the last contract asked about as it was.
    HRESULT const injected = machine.Enter("IsApiContractPresent");
    if (injected < 0) {
        return Originate(injected, "IsApiContractPresent");
    }
    if (!present) {
        return E_POINTER;
    }
    std::string const name = Narrow(contract);
    {
        std::lock_guard lock(machine.mutex);
        // Name and major are stored under one lock, so they belong to the same call, and a forced
        // answer records them too. Without a forced answer, a contract_major of 14 makes the
        // universal contract present for major 14 and absent for 15; another contract name is
        // absent at any major.
        machine.last_contract = name;
        machine.last_major = major;
        *present = machine.contract_answer >= 0 ? static_cast<Present>(machine.contract_answer)
                                                : name == kUniversalApiContract && major <= machine.contract_major;
    }
    machine.OverrunPast("IsApiContractPresent", present, sizeof(*present));
    return injected; // S_OK, or a success code a test injected (S_FALSE)
}

// Filled by position: the first entry after the inspectable part is slot 6, so
// IsApiContractPresentByMajor, the ninth, lands in slot 14. The NotImplemented entries keep the
// places of their neighbours.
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

// ---------------------------------------------------------------------------------------------------------
// Windows.Devices.Haptics.KnownSimpleHapticsControllerWaveforms: every getter of the second statics.

template <int Index>
HRESULT GetWaveform(void*, std::uint16_t* const value) {
    Machine& machine = TheMachine();
    // The getter's name does double duty: it is the site at which results are injected and the key
    // of the value that StandinSetWaveform stores.
    char const* const name = kWaveformSlots[Index].name;
    HRESULT const injected = machine.Enter(name);
    if (injected < 0) {
        return Originate(injected, name);
    }
    if (!value) {
        return E_POINTER;
    }
    {
        std::lock_guard lock(machine.mutex);
        *value = machine.waveforms[name];
    }
    machine.OverrunPast(name, value, sizeof(*value));
    return injected; // S_OK, or a success code a test injected (S_FALSE)
}

// GetWaveform<0> is slot 6 and GetWaveform<9> slot 15, so Index is the slot number less 6.
constexpr WaveformsStatics2Vtbl kWaveformsStatics2Vtbl{
    kInspectableAt<1>,
    {GetWaveform<0>, GetWaveform<1>, GetWaveform<2>, GetWaveform<3>, GetWaveform<4>, GetWaveform<5>,
     GetWaveform<6>, GetWaveform<7>, GetWaveform<8>, GetWaveform<9>},
};

// A new factory with one reference, as the class's module would hand it out.
Factory* NewFactory(ClassKind const kind, std::string const& class_name, bool const with_statics) {
    Machine& machine = TheMachine();
    // Held to the end of the function, with the registry's mutex taken inside it, so a caller must
    // not hold either one.
    std::lock_guard lock(machine.mutex);
    auto* const factory = new Factory{};
    factory->factory_vtbl = &kFactoryVtbl;
    factory->statics_vtbl = kind == ClassKind::ApiInformation ? static_cast<void const*>(&kApiInformationStaticsVtbl)
                                                             : static_cast<void const*>(&kWaveformsStatics2Vtbl);
    factory->agile_vtbl = &kAgileVtbl;
    factory->kind = kind;
    // Copied into the factory here: a later StandinSetAgile or StandinSetAgileWithoutObject
    // changes new factories, not those already handed out.
    factory->agile = !machine.non_agile[class_name];
    factory->agile_without_object = machine.agile_without_object[class_name];
    // The second waveform statics, with the pen waveforms, came with Windows 11.
    factory->has_statics = with_statics && (kind == ClassKind::ApiInformation || machine.windows_version >= 11);
    // Accounts for the reference the factory is born with; FactoryRelease takes it off again.
    ++g_live_references;
    FactoryRegistry& factories = Factories();
    std::lock_guard registry_lock(factories.mutex);
    factories.alive.insert(factory);
    return factory;
}

} // namespace

// Leaves `*kind` unwritten for an unknown name, so look at the result first. It takes no lock,
// which lets callers use it while they hold the machine's mutex.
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

// A known class that a test has unregistered still gets its `*kind` written, though the answer is
// false.
bool IsRegistered(std::string const& class_name, ClassKind* const kind) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    return KindOf(class_name, kind) && !machine.unregistered[class_name];
}

HRESULT ActivateAtSite(ClassKind const kind, std::string const& class_name, std::string origin, GUID const& iid,
                       void** const factory, bool const with_statics) {
    // An injected result ends the activation before a factory exists. A failure is originated
    // under `origin`; a success code other than S_OK, such as S_FALSE, is returned with a null
    // factory.
    if (HRESULT const injected = TheMachine().Enter(class_name); injected != S_OK) {
        if (injected < 0) {
            return Fail(Originate(injected, std::move(origin)), factory);
        }
        *factory = nullptr;
        return injected;
    }
    Factory* const created = NewFactory(kind, class_name, with_statics);
    // The count goes from 1 to 2 when the interface is found, and the release below brings it to
    // 1, the caller's. If the interface is refused, that release takes it from 1 to 0 and deletes
    // the factory.
    HRESULT const hr = FactoryQueryInterface(created, iid, factory);
    FactoryRelease(created); // the factory's own reference
    if (hr >= 0) {
        TheMachine().OverrunPast(class_name, factory, sizeof(*factory));
    }
    return hr;
}

int LiveReferences() {
    return g_live_references.load();
}

// Deletes factories whatever their counts, so interface pointers obtained earlier must not be used
// afterwards. It does not go through FactoryRelease, which would lock the same mutex again and
// change the set during the loop.
void ReclaimFactories() {
    FactoryRegistry& factories = Factories();
    std::lock_guard lock(factories.mutex);
    for (Factory* const factory : factories.alive) {
        // Takes off the references still outstanding: a factory leaked with 2 lowers the total by
        // 2.
        g_live_references -= static_cast<int>(factory->references.load());
        delete factory;
    }
    factories.alive.clear();
}

} // namespace standin
