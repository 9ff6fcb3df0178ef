// What the GNU-ABI Wine tests run in a process of their own:
//   platformhelpers-test-child overrun SITE BYTES EXPORT
//       lets the platform write BYTES past an out-value at SITE, then calls EXPORT (IsRunningWin11 or
//       BrushContinuous): the stack check must end the process before the call returns;
//   platformhelpers-test-child cookies
//       prints the stack cookies this process sees (stack_cookie.h).

#include "exports.h"
#include "standin_client.h"
#include "wine/stack_cookie.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "cookies") == 0) {
        stack_cookie::PrintSeen();
        return 0;
    }
    if (argc != 5 || std::strcmp(argv[1], "overrun") != 0) {
        std::fprintf(stderr, "usage: %s overrun SITE BYTES EXPORT | cookies\n", argv[0]);
        return 64;
    }
    bool const waveform = std::strcmp(argv[4], "BrushContinuous") == 0;
    if (waveform && !Brivel::PlatformHelpers::IsRunningWin11()) {
        std::fprintf(stderr, "not on the simulated Windows 11\n");
        return 3;
    }
    STANDIN(StandinOverrun)(argv[2], std::atoi(argv[3]));
    if (waveform) {
        exports::Waveforms::BrushContinuous();
    } else {
        Brivel::PlatformHelpers::IsRunningWin11();
    }
    std::fprintf(stderr, "the overrun went unnoticed\n");
    return 2;
}
