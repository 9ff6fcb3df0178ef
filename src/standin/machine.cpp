// The simulated machine: a Windows 11 one by default, a Windows 10 one with STANDIN_WINDOWS_VERSION=10, and
// what tests have steered and counted.

#include "internal.h"

#include <cstdio>
#include <cstdlib>

namespace standin {
namespace {

// How often code touched the garbage a failing call left (Fail).
std::atomic<int> g_garbage_touches{0};

} // namespace

MachineState::MachineState() {
    if (char const* const version = std::getenv("STANDIN_WINDOWS_VERSION")) {
        if (std::strcmp(version, "10") == 0) {
            windows_version = 10;
            contract_major = 10; // every Windows 10 release is below 14
        } else if (std::strcmp(version, "11") != 0) {
            std::fprintf(stderr, "standin: STANDIN_WINDOWS_VERSION must be 10 or 11, not \"%s\"\n", version);
            std::abort();
        }
    }
    for (Waveform const& waveform : kWaveformSlots) {
        waveforms[waveform.name] = waveform.value;
    }
#if defined(STANDIN_DEFAULT_SERVING_MODULE)
    serving_modules[STANDIN_DEFAULT_SERVING_MODULE] = true;
#endif
}

void Machine::Reset() {
    std::lock_guard lock(mutex);
    static_cast<MachineState&>(*this) = MachineState();
    g_garbage_touches = 0;
}

HRESULT Machine::Enter(std::string const& name) {
    std::unique_lock lock(mutex);
    Site& site = sites[name];
    ++site.calls;
    if (auto* const callback = site.callback) {
        void* const context = site.callback_context;
        lock.unlock(); // the callback may call into the stand-in again
        callback(context);
        lock.lock();
    }
    if (site.held) {
        ++site.waiting;
        changed.notify_all();
        changed.wait(lock, [&] { return !site.held; });
        --site.waiting;
    }
    if (site.injected_count > 0) {
        --site.injected_count;
        return site.injected;
    }
    return S_OK;
}

void Machine::OverrunPast(std::string const& name, void* const value, std::size_t const size) {
    int bytes;
    {
        std::lock_guard lock(mutex);
        bytes = sites[name].overrun;
    }
    if (bytes > 0) {
        std::memset(static_cast<unsigned char*>(value) + size, 0x41, static_cast<std::size_t>(bytes));
    }
}

namespace {

// The garbage a failing call may leave: an object whose every slot, whichever interface it is taken for,
// counts a touch and fails.

std::intptr_t TouchGarbage() {
    ++g_garbage_touches;
    return E_NOTIMPL;
}

using Slot = std::intptr_t (*)();
constexpr Slot kGarbageVtbl[] = {TouchGarbage, TouchGarbage, TouchGarbage, TouchGarbage, TouchGarbage,
                                 TouchGarbage, TouchGarbage, TouchGarbage, TouchGarbage, TouchGarbage,
                                 TouchGarbage, TouchGarbage, TouchGarbage, TouchGarbage, TouchGarbage,
                                 TouchGarbage};
struct Garbage {
    Slot const* vtbl;
} const g_garbage{kGarbageVtbl};

} // namespace

HRESULT Fail(HRESULT const code, void** const out) {
    if (out) {
        bool const garbage = [] {
            Machine& machine = TheMachine();
            std::lock_guard lock(machine.mutex);
            return machine.garbage_on_failure;
        }();
        *out = garbage ? const_cast<Garbage*>(&g_garbage) : nullptr;
    }
    return code;
}

int GarbageTouches() {
    return g_garbage_touches.load();
}

Machine& TheMachine() {
    // Made on first use and never destroyed: a platform is not torn down under its callers, and a thread may
    // still be waiting inside a held call when the process exits.
    static Machine* const machine = new Machine;
    return *machine;
}

} // namespace standin
