// On Windows the stand-in is a class module, StandinClasses.dll, that the real combase activates through the
// registry: its entry point hands out the classes by the names the registry gives them.

#include "internal.h"

using namespace standin;

// ---- DllGetActivationFactory (StandinClasses) -----------------------------------------------------------
STANDIN_EXPORT HRESULT DllGetActivationFactory(HSTRING const class_id, void** const factory) {
    if (!factory) {
        return E_POINTER;
    }
    std::string const class_name = Narrow(class_id);
    ClassKind kind;
    if (!IsRegistered(class_name, &kind)) {
        return Fail(Originate(CLASS_E_CLASSNOTAVAILABLE, "StandinClasses"), factory);
    }
    return ActivateAtSite(kind, class_name, "StandinClasses", IID_IActivationFactory, factory);
}
