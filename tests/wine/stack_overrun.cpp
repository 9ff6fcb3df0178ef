// A module built as the library is (stack cookies, control-flow guard, the same runtime), with one function
// that writes past a buffer on its own stack: the cookie check must end the process before it returns.

#include <windows.h>

extern "C" __declspec(dllexport) int Overrun(int const count) {
    char buffer[8];
    char* volatile target = buffer; // the compiler cannot tell where the writes land
    for (int i = 0; i < count; ++i) {
        target[i] = 'x';
    }
    return buffer[0];
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
