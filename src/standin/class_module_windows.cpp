// On Windows the stand-in is a class module, StandinClasses.dll, that the real combase activates through the
// registry: its entry point hands out the classes by the names the registry gives them.

#include "internal.h"

using namespace standin;

// ---- DllGetActivationFactory ----------------------------------------------------------------------------
STANDIN_EXPORT HRESULT DllGetActivationFactory(HSTRING const class_id, void** const factory) {
    if (!factory) {
        return E_POINTER;
    }
    Machine& machine = TheMachine();
    std::string const class_name = Narrow(class_id);
    ClassKind kind;
    if (!IsRegistered(class_name, &kind)) {
        return Fail(Originate(CLASS_E_CLASSNOTAVAILABLE, "StandinClasses"), factory);
    }
    if (HRESULT const injected = machine.Enter(class_name); injected != S_OK) {
        return AnswerInjected(injected, "StandinClasses", factory);
    }
    return Activate(kind, class_name, IID_IActivationFactory, factory);
}
