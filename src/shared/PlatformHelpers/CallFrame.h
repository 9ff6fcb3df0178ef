// Remembered answers: the call frame every export shares.
//
// remembered<Evaluate>() returns the first successful result of Evaluate() for the life of the process:
//   - Evaluate runs to success at most once; concurrent first callers wait for that one evaluation.
//   - If Evaluate throws, nothing is remembered and the exception reaches the caller unchanged; a caller that
//     was waiting then runs the evaluation itself.
//   - Evaluate may call remembered<Other>() for another answer that is still unevaluated, without blocking:
//     the module-wide lock is held only while a guard changes state, never while Evaluate runs.
//   - Once remembered, a call costs the guard check (one acquire load) and the load of the value: no lock,
//     no allocation, no platform call.
//
// This is the contract of a function-local static's initialisation, with one difference that matters here:
// the sanitizer runtimes some toolchains ship lose the waiters of an initialisation that throws, so the guard
// is our own. Guards and answers are constant-initialised: nothing runs when the module loads.
#pragma once

#include <atomic>

namespace Brivel::PlatformHelpers::detail {

enum class guard_state : unsigned char { not_evaluated, being_evaluated, evaluated };
using guard = std::atomic<guard_state>;

// The slow path, under the module-wide lock. begin_evaluation returns true when the caller is to evaluate
// (the guard is then being evaluated by it) and false once another thread has evaluated; it waits while
// another thread evaluates. end_evaluation marks the guard evaluated or, after a failure, not evaluated, and
// wakes every waiter.
bool begin_evaluation(guard& state);
void end_evaluation(guard& state, bool succeeded) noexcept;

template <auto Evaluate>
auto remembered() {
    using answer_type = decltype(Evaluate());
    static constinit guard state{guard_state::not_evaluated};
    static constinit answer_type answer{};

    if (state.load(std::memory_order_acquire) != guard_state::evaluated) [[unlikely]] {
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
