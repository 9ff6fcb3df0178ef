// Remembered answers: the call frame every export shares.
//
// remembered<Evaluate>() returns the first successful result of Evaluate() for the life of the process:
//   - Evaluate runs to success at most once; concurrent first callers wait for that one evaluation.
//   - If Evaluate throws, nothing is remembered and the exception reaches the caller unchanged; a caller that
//     was waiting then runs the evaluation itself.
//   - Evaluate may call remembered<Other>() for another answer that is still unevaluated, without blocking:
//     the module-wide lock is held only while a guard changes state, never while Evaluate runs.
//   - A thread that calls back into the answer it is evaluating itself (a platform call that comes back into
//     the same export) gets winrt::hresult_illegal_method_call at once: waiting would wait on itself. The
//     evaluation in progress goes on undisturbed.
//   - Once remembered, a call costs the guard check (one acquire load) and the load of the value: no lock,
//     no allocation, no platform call.
//
// This is the contract of a function-local static's initialisation, with two differences: a failure resets
// the guard (and the runtimes some toolchains ship lose the waiters of an initialisation that throws), and
// the MSVC ABI without MSVC's static runtime has no thread-safe statics at all. So the guard is our own.
// Guards and answers are constant-initialised: nothing runs when the module loads.
//
// The fast path is all an export keeps of it: the guard load, the compare, the load of the answer and the
// return. Everything else is in evaluate_once, never inlined and reached by a tail call, so the export has
// no frame, saves no registers and carries no stack cookie; the hardening of the slow path stays where it is.
// An export defined as PLATFORMHELPERS_FAST_PATH starts on a 32-byte boundary, so that the fast path (under
// 32 bytes) never straddles a 64-byte line of code. The contract checks read this back from the built file.
#pragma once

#include <atomic>
#include <cstdint>

namespace Brivel::PlatformHelpers::detail {

enum class guard_state : unsigned char { not_evaluated, being_evaluated, evaluated };

// One answer's guard. The fast path reads only the state; the evaluating thread is recorded while the state
// is being_evaluated, and read and written only under the module-wide lock.
struct guard {
    std::atomic<guard_state> state{guard_state::not_evaluated};
    std::uintptr_t evaluator{};
};

// The slow path, under the module-wide lock. begin_evaluation returns true when the caller is to evaluate
// (the guard is then being evaluated by it) and false once another thread has evaluated; it waits while
// another thread evaluates, and throws hresult_illegal_method_call when the caller is the evaluating thread.
// end_evaluation marks the guard evaluated or, after a failure, not evaluated, and wakes every waiter.
bool begin_evaluation(guard& state);
void end_evaluation(guard& state, bool succeeded) noexcept;

#if defined(_MSC_VER)
#define PLATFORMHELPERS_NOINLINE __declspec(noinline)
#else
#define PLATFORMHELPERS_NOINLINE __attribute__((noinline))
#endif
#if defined(__GNUC__) || defined(__clang__)
#define PLATFORMHELPERS_FAST_PATH __attribute__((aligned(32)))
#else
#define PLATFORMHELPERS_FAST_PATH // MSVC aligns functions to 16 bytes and has no attribute to ask for more
#endif

// The guard and the remembered answer of one evaluation.
template <auto Evaluate>
struct remembered_answer {
    static constinit inline guard state;
    static constinit inline decltype(Evaluate()) answer{};
};

// The slow path: evaluate, or wait for the thread that does, or find it done meanwhile.
template <auto Evaluate>
PLATFORMHELPERS_NOINLINE decltype(Evaluate()) evaluate_once() {
    using slot = remembered_answer<Evaluate>;
    if (begin_evaluation(slot::state)) {
        // Resets the guard if Evaluate throws; the exception itself passes untouched.
        struct failure_reset {
            guard& state;
            bool succeeded = false;
            ~failure_reset() {
                if (!succeeded) {
                    end_evaluation(state, false);
                }
            }
        } reset{slot::state};
        slot::answer = Evaluate();
        reset.succeeded = true;
        end_evaluation(slot::state, true);
    }
    return slot::answer;
}

template <auto Evaluate>
inline decltype(Evaluate()) remembered() {
    using slot = remembered_answer<Evaluate>;
    if (slot::state.state.load(std::memory_order_acquire) == guard_state::evaluated) [[likely]] {
        return slot::answer;
    }
    return evaluate_once<Evaluate>();
}

} // namespace Brivel::PlatformHelpers::detail
