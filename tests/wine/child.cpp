// What the Wine tests of both ABIs run in a process of their own:
//   platformhelpers-test-child overrun SITE BYTES EXPORT
//       lets the platform write BYTES past an out-value at SITE, then calls EXPORT (IsRunningWin11 or
//       BrushContinuous): the stack check must end the process before the call returns;
//   platformhelpers-test-child cookies
//       prints the stack cookies this process sees (stack_cookie.h);
//   platformhelpers-test-child stack-overrun
//       overruns a stack buffer in stack-overrun.dll, a module built as the library is (the MSVC ABI's):
//       its stack check must end the process.

#include "exports.h"
#include "standin_client.h"
#include "wine/stack_cookie.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "cookies") == 0) {
        stack_cookie::PrintSeen();
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "stack-overrun") == 0) {
        HMODULE const module = LoadLibraryW(L"stack-overrun.dll");
        auto const overrun = module ? reinterpret_cast<int (*)(int)>(GetProcAddress(module, "Overrun")) : nullptr;
        if (!overrun) {
            fprintf(stderr, "stack-overrun.dll or its Overrun is missing\n");
            return 4;
        }
        overrun(64);
        fprintf(stderr, "the overrun went unnoticed\n");
        return 2;
    }
    if (argc != 5 || strcmp(argv[1], "overrun") != 0) {
        fprintf(stderr, "usage: %s overrun SITE BYTES EXPORT | cookies | stack-overrun\n", argv[0]);
        return 64;
    }
    bool const waveform = strcmp(argv[4], "BrushContinuous") == 0;
    if (waveform && !Brivel::PlatformHelpers::IsRunningWin11()) {
        fprintf(stderr, "not on the simulated Windows 11\n");
        return 3;
    }
    STANDIN(StandinOverrun)(argv[2], atoi(argv[3]));
    if (waveform) {
        exports::Waveforms::BrushContinuous();
    } else {
        Brivel::PlatformHelpers::IsRunningWin11();
    }
    fprintf(stderr, "the overrun went unnoticed\n");
    return 2;
}
