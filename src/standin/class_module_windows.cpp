// On Windows the stand-in is a class module, StandinClasses.dll, that the real combase activates through the
// registry: its entry point hands out the classes by the names the registry gives them.

#include "internal.h"

using namespace standin;

// ---- DllGetActivationFactory ----------------------------------------------------------------------------
STANDIN_EXPORT HRESULT DllGetActivationFactory(HSTRING const class_id, void** const factory) {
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
