// The call frame's slow path: one lock for every guard of the module, and a table of the first callers that
// wait (the seam's lock and wait places).

#include "CallFrame.h"

#include <os/os.h>
#include <projection/throw.h>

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

// The first callers waiting for another thread's evaluation: one entry per waiting thread, naming the
// evaluation it waits for, held in the module's own storage and never on a waiter's stack, since a thread
// terminated while it waits leaves its entry behind and Windows frees a terminated thread's stack. Read and
// written only under the module-wide lock.
//
// An entry left behind by a thread that is gone is stale: it claims that a thread of that id waits. It is
// overwritten when the thread id is given again and that thread waits (a thread waits in one place at a time),
// and until then it can only make the cycle check take the new thread for the waiter it was: a first caller
// may be refused that could have waited, never made to wait where it must not. When every entry is taken, a
// first caller still waits, unrecorded, looking again every moment: a cycle of waits through it goes unseen
// and waits for good, as with any lock.
struct waiter {
    std::uintptr_t thread;
    guard const* waits_for; // null: a free entry
    os::wait_place place;   // where it waits
};

constinit waiter waiters[waiter_capacity]{};

// What `thread` waits for; null if it waits for nothing.
guard const* waited_for_by(std::uintptr_t const thread) noexcept {
    for (waiter const& w : waiters) {
        if (w.waits_for && w.thread == thread) {
            return w.waits_for;
        }
    }
    return nullptr;
}

// Whether waiting for `evaluating`, being evaluated by another thread, would wait on the caller: whether the
// chain of who waits for whom, followed from its evaluator, comes back to the caller. Each waiting thread
// waits for one evaluation, so the chain is a path; it ends at a thread that waits for nothing, or at one whose
// evaluation is no longer in progress (its waiters are being woken). A chain longer than the table of waiters
// has gone round a cycle the caller is not in, which a wait of its own never closes.
bool waits_on(guard const& evaluating, std::uintptr_t const caller) noexcept {
    std::size_t steps = waiter_capacity;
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

// The entry for the caller to wait in: the one its thread id left behind, or a free one; null if every entry
// is taken.
waiter* entry_for(std::uintptr_t const caller) noexcept {
    waiter* free = nullptr;
    for (waiter& w : waiters) {
        if (w.waits_for && w.thread == caller) {
            return &w; // left by a thread that is gone, whose id the caller has now
        }
        if (!w.waits_for && !free) {
            free = &w;
        }
    }
    return free;
}

// Waits once until `evaluating` changes phase, recorded as waiting for it where there is room (and without
// room, a moment). The caller holds the lock.
void wait_for(guard const& evaluating, std::uintptr_t const caller) noexcept {
    waiter* const entry = entry_for(caller);
    if (!entry) {
        os::frame_wait(nullptr);
        return;
    }
    entry->thread = caller;
    entry->waits_for = &evaluating;
    os::frame_wait(&entry->place);
    entry->waits_for = nullptr;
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
    holding_lock const held;
    // Release: a reader that sees evaluated without the lock also sees the answer stored before.
    guard.phase.store(succeeded ? guard_phase::evaluated : guard_phase::not_evaluated, std::memory_order_release);
    for (waiter& w : waiters) {
        if (w.waits_for == &guard) {
            os::frame_wake(w.place);
        }
    }
}

void refuse_wait() {
    projection::throw_decided_here(projection::error_illegal_method_call);
}

void evaluate_guarded(guard& guard, void (*const store)(void*)) {
    os::run_unwinding(store, abandon_evaluation, &guard);
    end_evaluation(guard, true);
}

} // namespace Brivel::PlatformHelpers::detail
