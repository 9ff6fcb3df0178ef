// A host that lets the platform write past an out-value, then calls one export: run by the Overrun tests in a
// process of its own, which the stack check must end before the call returns.
//   platformhelpers-overrun-child SITE BYTES EXPORT    EXPORT: IsRunningWin11 or BrushContinuous

#include "../exports.h"
#include "../standin_client.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SITE BYTES EXPORT\n", argv[0]);
        return 64;
    }
    bool const waveform = std::strcmp(argv[3], "BrushContinuous") == 0;
    if (waveform && !Brivel::PlatformHelpers::IsRunningWin11()) {
        std::fprintf(stderr, "not on the simulated Windows 11\n");
        return 3;
    }
    STANDIN(StandinOverrun)(argv[1], std::atoi(argv[2]));
    if (waveform) {
        exports::Waveforms::BrushContinuous();
    } else {
        Brivel::PlatformHelpers::IsRunningWin11();
    }
    std::fprintf(stderr, "the overrun went unnoticed\n");
    return 2;
}
