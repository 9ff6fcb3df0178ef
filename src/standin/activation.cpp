// Activation through combase: RoGetActivationFactory, for the classes this machine has registered.

#include "internal.h"

using namespace standin;

// ---- RoGetActivationFactory -----------------------------------------------------------------------------
STANDIN_EXPORT HRESULT RoGetActivationFactory(HSTRING const class_id, GUID const& iid, void** const factory) {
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
