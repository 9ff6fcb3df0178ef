// The module's entry point on Windows. Loading does no work of the library's own: thread notifications are
// switched off, and nothing else happens, then or later.
#include <windows.h>

#if defined(__MINGW32__)

// mingw-w64: in place of the C runtime's entry point. The library has no static constructors, no
// destructors to run at exit and no thread-local data, so it needs nothing of that start-up code (and none of
// its TLS callbacks): the stack protector's guard is seeded where the loader did not (StackGuard.cpp), and
// the runtime's pseudo-relocations (references to data in the C++ runtime DLLs) are applied.
extern "C" void _pei386_runtime_relocator();
extern "C" void platformhelpers_seed_stack_guard();

extern "C" BOOL WINAPI DllMainCRTStartup(HINSTANCE const instance, DWORD const reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        platformhelpers_seed_stack_guard();
        _pei386_runtime_relocator();
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

#else

// The MSVC ABI: called by the runtime's entry point once the stack cookie is initialised.
extern "C" BOOL WINAPI DllMain(HINSTANCE const instance, DWORD const reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

#endif
