// Apartments: the process joins the multithreaded apartment through CoIncrementMTAUsage; until then a thread
// that never initialised the runtime cannot activate anything.

#include "internal.h"

using namespace standin;

// ---- CoIncrementMTAUsage (combase) ----------------------------------------------------------------------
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
