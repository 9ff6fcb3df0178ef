// The call frame's slow path: one lock and one wait condition for every guard of the module (the seam's).

#include "CallFrame.h"

#include <os/os.h>
#include <winrt/throw.h>

#include <cstddef>

namespace Brivel::PlatformHelpers::detail {
namespace {

class holding_lock {
public:
    holding_lock() noexcept { os::frame_lock(); }
    ~holding_lock() { os::frame_unlock(); }
    holding_lock(holding_lock const&) = delete;
    holding_lock& operator=(holding_lock const&) = delete;
};

// A first caller waiting for another thread's evaluation, recorded on its own stack for as long as it waits,
// in the module-wide list of waiters. Read and written only under the module-wide lock.
struct waiter {
    std::uintptr_t thread;
    guard const* waits_for;
    waiter* next;
};

constinit waiter* waiters = nullptr;

// What `thread` waits for; null if it waits for nothing.
guard const* waited_for_by(std::uintptr_t const thread) noexcept {
    for (waiter const* w = waiters; w; w = w->next) {
        if (w->thread == thread) {
            return w->waits_for;
        }
    }
    return nullptr;
}

// Whether waiting for `evaluating`, being evaluated by another thread, would wait on the caller: whether the
// chain of who waits for whom, followed from its evaluator, comes back to the caller. Each waiting thread
// waits for one evaluation, so the chain is a path; it ends at a thread that waits for nothing, or at one whose
// evaluation is no longer in progress (its waiters are being woken). A chain longer than the list of waiters
// has gone round a cycle the caller is not in, which a wait of its own never closes.
bool waits_on(guard const& evaluating, std::uintptr_t const caller) noexcept {
    std::size_t steps = 0;
    for (waiter const* w = waiters; w; w = w->next) {
        ++steps;
    }
    for (guard const* g = &evaluating; g && g->phase.load(std::memory_order_relaxed) == guard_phase::being_evaluated;
         g = waited_for_by(g->evaluator)) {
        if (g->evaluator == caller) {
            return true;
        }
        if (steps-- == 0) {
            return false;
        }
    }
    return false;
}

// Waits once for the module's wait condition, recorded as waiting for `evaluating`. The caller holds the lock.
void wait_for(guard const& evaluating, std::uintptr_t const caller) noexcept {
    waiter self{caller, &evaluating, waiters};
    waiters = &self;
    os::frame_wait();
    waiter** link = &waiters;
    while (*link != &self) {
        link = &(*link)->next;
    }
    *link = self.next;
}

} // namespace

next_step begin_evaluation(guard& guard) noexcept {
    std::uintptr_t const caller = os::current_thread();
    holding_lock const held;
    for (;;) {
        switch (guard.phase.load(std::memory_order_relaxed)) {
        case guard_phase::evaluated:
            return next_step::answer;
        case guard_phase::being_evaluated:
            if (waits_on(guard, caller)) {
                // The evaluation in progress is the caller's own, further up its stack, or waits on a thread
                // that waits on the caller: the caller would wait on itself for good.
                return next_step::refuse;
            }
            wait_for(guard, caller);
            break;
        case guard_phase::not_evaluated:
            guard.phase.store(guard_phase::being_evaluated, std::memory_order_relaxed);
            guard.evaluator = caller;
            return next_step::evaluate;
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

void refuse_wait() {
    projection::throw_made_here(projection::error_illegal_method_call);
}

void evaluate_guarded(guard& guard, void (*const store)(void*)) {
    os::run_unwinding(store, abandon_evaluation, &guard);
    end_evaluation(guard, true);
}

} // namespace Brivel::PlatformHelpers::detail
