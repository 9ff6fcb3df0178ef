// The call frame's slow path: one lock and one wait condition for every guard of the module (the seam's).

#include "CallFrame.h"

#include <os/os.h>
#include <winrt/throw.h>

namespace Brivel::PlatformHelpers::detail {
namespace {

class holding_lock {
public:
    holding_lock() noexcept { os::frame_lock(); }
    ~holding_lock() { os::frame_unlock(); }
    holding_lock(holding_lock const&) = delete;
    holding_lock& operator=(holding_lock const&) = delete;
};

} // namespace

found begin_evaluation(guard& guard) noexcept {
    std::uintptr_t const caller = os::current_thread();
    holding_lock const held;
    for (;;) {
        switch (guard.phase.load(std::memory_order_relaxed)) {
        case guard_phase::evaluated:
            return found::evaluated;
        case guard_phase::being_evaluated:
            if (guard.evaluator == caller) {
                // The evaluation in progress is the caller's own, further up its stack: it would wait on
                // itself for good.
                return found::own;
            }
            os::frame_wait();
            break;
        case guard_phase::not_evaluated:
            guard.phase.store(guard_phase::being_evaluated, std::memory_order_relaxed);
            guard.evaluator = caller;
            return found::to_evaluate;
        }
    }
}

void end_evaluation(guard& guard, bool const succeeded) noexcept {
    {
        holding_lock const held;
        // Release: a reader that sees evaluated without the lock also sees the answer stored before.
        guard.phase.store(succeeded ? guard_phase::evaluated : guard_phase::not_evaluated, std::memory_order_release);
    }
    os::frame_wake_all();
}

void refuse_own_evaluation() {
    projection::throw_made_here(projection::error_illegal_method_call);
}

void evaluate_guarded(guard& guard, void (*const store)(void*)) {
    os::run_unwinding(store, abandon_evaluation, &guard);
    end_evaluation(guard, true);
}

} // namespace Brivel::PlatformHelpers::detail
