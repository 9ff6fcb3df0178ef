#include "PlatformHelpers.h"

#include "CallFrame.h"
#include "RuntimeClasses.h"

#include <condition_variable>
#include <mutex>

// ---------------------------------------------------------------------------------------------------------
// The call frame's slow path: one lock and one wait condition for every guard of the module

namespace Brivel::PlatformHelpers::detail {
namespace {

constinit std::mutex g_lock;

// Made on first use: a condition variable has no constant initialisation.
std::condition_variable& GuardChanged() {
    static std::condition_variable changed;
    return changed;
}

} // namespace

bool begin_evaluation(guard& state) {
    std::condition_variable& changed = GuardChanged();
    std::unique_lock lock(g_lock);
    for (;;) {
        switch (state.load(std::memory_order_relaxed)) {
        case guard_state::evaluated:
            return false;
        case guard_state::being_evaluated:
            changed.wait(lock);
            break;
        case guard_state::not_evaluated:
            state.store(guard_state::being_evaluated, std::memory_order_relaxed);
            return true;
        }
    }
}

void end_evaluation(guard& state, bool const succeeded) noexcept {
    std::condition_variable& changed = GuardChanged();
    {
        std::lock_guard lock(g_lock);
        // Release: a reader that sees evaluated without the lock also sees the answer stored before.
        state.store(succeeded ? guard_state::evaluated : guard_state::not_evaluated, std::memory_order_release);
    }
    changed.notify_all();
}

} // namespace Brivel::PlatformHelpers::detail

// ---------------------------------------------------------------------------------------------------------

namespace Brivel::PlatformHelpers {
namespace {

// Windows 11 is the first release with major version 14 of the universal API contract. Nothing else (build
// number, version string, registry) is consulted.
bool EvaluateIsRunningWin11() {
    return runtime::ApiInformation::IsApiContractPresent(u"Windows.Foundation.UniversalApiContract", 14);
}

} // namespace

bool IsRunningWin11() {
    return detail::remembered<&EvaluateIsRunningWin11>();
}

} // namespace Brivel::PlatformHelpers
