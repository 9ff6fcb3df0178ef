// Activation through combase: RoGetActivationFactory, for the classes this machine has registered.

#include "internal.h"

using namespace standin;

// ---- RoGetActivationFactory (combase) -------------------------------------------------------------------
STANDIN_EXPORT HRESULT RoGetActivationFactory(HSTRING const class_id, GUID const& iid, void** const factory) {
    if (!factory) {
        return E_POINTER;
    }
    if (!class_id) {
        return Fail(E_INVALIDARG, factory);
    }
    Machine& machine = TheMachine();
    std::string const class_name = Narrow(class_id);
    bool in_apartment;
    {
        std::lock_guard lock(machine.mutex);
        ++machine.ro_calls;
        in_apartment = machine.mta;
    }
    // A thread that never initialised the runtime, in a process without a multithreaded apartment.
    if (!in_apartment) {
        return Fail(CO_E_NOTINITIALIZED, factory);
    }
    ClassKind kind;
    if (!IsRegistered(class_name, &kind)) {
        return Fail(Originate(REGDB_E_CLASSNOTREG, "combase"), factory);
    }
    return ActivateAtSite(kind, class_name, "combase", iid, factory);
}
