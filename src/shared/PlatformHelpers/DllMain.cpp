// The module's entry point on Windows. Loading does no work of the library's own: thread notifications are
// switched off and nothing else happens.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE const instance, DWORD const reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
