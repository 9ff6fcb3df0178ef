// A GNU-ABI program on libc++: catches by type what the DLL throws, and checks its thread.
#include <cstdio>
#include <stdexcept>
#include <string>

extern "C" __attribute__((dllimport)) void check_throw(int code);
extern "C" __attribute__((dllimport)) int check_unwound();
// The argument must not be zero: the DLL waits until the doubled result differs from 0.
extern "C" __attribute__((dllimport)) int check_thread(int value);

int main() {
    int failures = 0;
    try {
        check_throw(42);
        std::puts("no exception");
        ++failures;
    } catch (const std::runtime_error& error) {
        std::printf("caught std::runtime_error: %s\n", error.what());
        // Catching by type is not enough; the text built in the DLL must also arrive intact.
        if (std::string(error.what()) != "code 42") {
            ++failures;
        }
    } catch (...) {
        std::puts("caught something else");
        ++failures;
    }
    // Read after the throw, since the DLL's counter rises once per unwound guard: one call gives
    // 1.
    int unwound = check_unwound();
    int doubled = check_thread(21);
    std::printf("destructors run in the DLL: %d (expected 1), thread result: %d (expected 42)\n", unwound, doubled);
    if (unwound != 1 || doubled != 42) {
        ++failures;
    }
    std::puts(failures == 0 ? "GNU-ABI check passed" : "GNU-ABI check FAILED");
    // Zero on success, at most 2: one from the exception, one from the combined check.
    return failures;
}
