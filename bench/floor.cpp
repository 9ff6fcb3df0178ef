// The comparison points of the fast-path benchmark, in a shared library of their own so that every call
// crosses a module boundary exactly as a call of an export does.
#include "floor.h"

#include <mutex>

// Not in an anonymous namespace: a value other code could change, so every call loads it.
std::uint16_t g_floor_value = 0x100F;

namespace {

std::once_flag g_once;
std::uint16_t g_once_value = 0;

std::mutex g_mutex;
bool g_mutex_ready = false;
std::uint16_t g_mutex_value = 0;

} // namespace

// The floor: a global behind a call, no guard.
std::uint16_t FloorValue() {
    return g_floor_value;
}

// What a user might write instead of the call frame.
std::uint16_t CallOnceValue() {
    std::call_once(g_once, [] { g_once_value = g_floor_value; });
    return g_once_value;
}

std::uint16_t MutexValue() {
    std::lock_guard lock(g_mutex);
    if (!g_mutex_ready) {
        g_mutex_value = g_floor_value;
        g_mutex_ready = true;
    }
    return g_mutex_value;
}
