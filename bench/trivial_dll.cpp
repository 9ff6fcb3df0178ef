// A trivial DLL of the flavour it is built in, with the imports the library has (the C++ runtime's throw and
// unwinding, the system's DLLs) and the library's entry point (DllMain.cpp): what loading any such DLL costs,
// for the cold-path benchmark to compare the library's load with.

#include <new>

namespace {

int g_unwound = 0;

struct Cleanup {
    ~Cleanup() { ++g_unwound; }
};

} // namespace

__declspec(dllexport) int TrivialThrow(int const how) {
    Cleanup const cleanup;
    if (how) {
        throw std::bad_alloc();
    }
    return g_unwound;
}
