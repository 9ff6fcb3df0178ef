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
// This is the contract of a function-local static's initialisation, with one difference that matters here:
// the sanitizer runtimes some toolchains ship lose the waiters of an initialisation that throws, so the guard
// is our own. Guards and answers are constant-initialised: nothing runs when the module loads.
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

template <auto Evaluate>
auto remembered() {
    using answer_type = decltype(Evaluate());
    static constinit guard state;
    static constinit answer_type answer{};

    if (state.state.load(std::memory_order_acquire) != guard_state::evaluated) [[unlikely]] {
        if (begin_evaluation(state)) {
            // Resets the guard if Evaluate throws; the exception itself passes untouched.
            struct failure_reset {
                guard& state;
                bool succeeded = false;
                ~failure_reset() {
                    if (!succeeded) {
                        end_evaluation(state, false);
                    }
                }
            } reset{state};
            answer = Evaluate();
            reset.succeeded = true;
            end_evaluation(state, true);
        }
    }
    return answer;
}

} // namespace Brivel::PlatformHelpers::detail
