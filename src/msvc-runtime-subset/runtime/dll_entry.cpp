// A DLL's entry point, in place of MSVC's _DllMainCRTStartup: the stack cookie, then the module's DllMain.
// Nothing else: a module built on this runtime has no static initialisers or destructors to run (the
// library is compiled so that it cannot have any).

extern "C" {
int __stdcall DllMain(void* instance, unsigned long reason, void* reserved);
void __security_init_cookie();

int __stdcall _DllMainCRTStartup(void* const instance, unsigned long const reason, void* const reserved) {
    if (reason == 1) { // DLL_PROCESS_ATTACH
        __security_init_cookie();
    }
    return DllMain(instance, reason, reserved);
}
}
