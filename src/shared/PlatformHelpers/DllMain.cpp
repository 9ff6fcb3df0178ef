// The module's entry point on Windows, in place of the C runtime's: the library has no static constructors,
// no destructors to run at exit and no thread-local data, so it needs nothing of that start-up code (and none
// of its TLS callbacks). On process attach the C runtime's pseudo-relocations are applied (references to data
// in the C++ runtime DLLs) and thread notifications are switched off; nothing else happens, then or later.
#include <windows.h>

extern "C" void _pei386_runtime_relocator();

extern "C" BOOL WINAPI DllMainCRTStartup(HINSTANCE const instance, DWORD const reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        _pei386_runtime_relocator();
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
