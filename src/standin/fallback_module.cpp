// A class module found by a dot-prefix of a class name ("Windows.Devices.Haptics.so" or .dll, and its
// shorter relatives). Whether it yields a factory is steered through the stand-in combase; it reports its own
// loading and unloading there, so tests see which modules were tried and which stayed loaded.

#include "standin.h"

#ifndef STANDIN_MODULE_NAME
#error "STANDIN_MODULE_NAME names the module"
#endif

namespace {

struct ModuleLifetime {
    ModuleLifetime() { StandinNoteModule("load", STANDIN_MODULE_NAME); }
    ~ModuleLifetime() { StandinNoteModule("unload", STANDIN_MODULE_NAME); }
};

ModuleLifetime const g_lifetime;

} // namespace

#if defined(_WIN32)
#define STANDIN_EXPORT extern "C" __declspec(dllexport)
#else
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// ---- DllGetActivationFactory ----------------------------------------------------------------------------
STANDIN_EXPORT std::int32_t DllGetActivationFactory(void* const class_id, void** const factory) {
    return StandinModuleGetActivationFactory(STANDIN_MODULE_NAME, class_id, factory);
}
