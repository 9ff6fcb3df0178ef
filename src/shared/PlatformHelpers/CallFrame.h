// Remembered answers: the call frame every export shares.
//
// remembered<Evaluate>() returns the first successful result of Evaluate() for the life of the process:
//   - Evaluate runs to success at most once; concurrent first callers wait for that one evaluation.
//   - If Evaluate fails, nothing is remembered and the failure reaches the caller unchanged; a caller that
//     was waiting then runs the evaluation itself. A failure is any unwind out of Evaluate: a C++ exception,
//     or on Windows a structured exception (RaiseException, an access violation) that the host catches with
//     __except further up.
//   - Evaluate may call remembered<Other>() for another answer that is still unevaluated, without blocking:
//     the module-wide lock is held only while a guard changes phase, never while Evaluate runs, and never
//     while an exception is made (the host's exception handlers run before anything unwinds, and may call
//     the library).
//   - A thread that calls back into the answer it is evaluating itself (a platform call that comes back into
//     the same export) gets winrt::hresult_illegal_method_call at once: waiting would wait on itself. So does
//     a first caller whose wait would close a cycle of waits across threads (it waits for a thread that waits,
//     directly or through others, for an evaluation the caller holds): every thread in it would wait for
//     good. The evaluations in progress go on undisturbed, and a wait that closes no cycle waits.
//   - Once remembered, a call costs the guard check (one acquire load) and the load of the value: no lock,
//     no allocation, no platform call.
//
// This is the contract of a function-local static's initialisation, with two differences: a failure resets
// the guard (and the runtimes some toolchains ship lose the waiters of an initialisation that throws), and
// the MSVC ABI without MSVC's static runtime has no thread-safe statics at all. So the guard is our own.
// Guards and answers are constant-initialised: nothing runs when the module loads.
//
//   bool Evaluate();                                                  // may throw
//   bool Export() { return detail::remembered<&Evaluate>(); }
#pragma once

#include <projection/abi.h> // PROJECTION_NOINLINE

#include <atomic>
#include <cstdint>

namespace Brivel::PlatformHelpers::detail {

template <auto Evaluate>
struct remembered_answer;
template <auto Evaluate>
decltype(Evaluate()) evaluate_once();

template <auto Evaluate>
inline decltype(Evaluate()) remembered() {
    using slot = remembered_answer<Evaluate>;
    if (slot::evaluated()) [[likely]] {
        return slot::answer;
    }
    return evaluate_once<Evaluate>();
}

// An export defined as PLATFORMHELPERS_FAST_PATH starts on a 32-byte boundary, so that its fast path (under
// 32 bytes) never straddles a 64-byte line of code.
#if defined(__GNUC__) || defined(__clang__)
#define PLATFORMHELPERS_FAST_PATH __attribute__((aligned(32)))
#else
#define PLATFORMHELPERS_FAST_PATH // MSVC aligns functions to 16 bytes and has no attribute to ask for more
#endif

// ---------------------------------------------------------------------------------------------------------
// The implementation
//
// The fast path (remembered) is all an export keeps of it: the guard load, the compare, the load of the
// answer and the return. Everything else is in evaluate_once, never inlined and reached by a tail call, so
// the export has no stack frame, saves no registers and carries no stack cookie; the hardening of the slow path
// stays where it is. The contract checks read this back from the built file.

enum class guard_phase : unsigned char { not_evaluated, being_evaluated, evaluated };

// One answer's guard. The fast path reads only the phase; the evaluating thread is recorded while the phase
// is being_evaluated, and read and written only under the module-wide lock.
struct guard {
    std::atomic<guard_phase> phase{guard_phase::not_evaluated};
    std::uintptr_t evaluator{};
};

// The guard and the remembered answer of one evaluation.
template <auto Evaluate>
struct remembered_answer {
    static constinit inline detail::guard guard;
    static constinit inline decltype(Evaluate()) answer{};

    // The fast path's one load: acquire, so that a reader that sees evaluated also sees the answer.
    static bool evaluated() noexcept { return guard.phase.load(std::memory_order_acquire) == guard_phase::evaluated; }
};

// What the caller of begin_evaluation does next, as begin_evaluation decided under the module-wide lock
// (CallFrame.cpp).
enum class next_step : unsigned char {
    evaluate, // the guard is now being evaluated by the caller
    answer,   // another thread evaluated meanwhile (begin_evaluation waited while it did): return the answer
    refuse,   // the evaluation waits on the caller: the caller holds it, or a thread it would wait for waits,
              // directly or through others, on an evaluation the caller holds
};
next_step begin_evaluation(guard& guard) noexcept;

// How many waiting threads the cycle check can see at once (CallFrame.cpp): a first caller beyond them waits
// unchecked.
inline constexpr unsigned waiter_capacity = 64;

// Marks the guard evaluated or, after a failure, not evaluated, and wakes every thread that waits for it.
void end_evaluation(guard& guard, bool succeeded) noexcept;

// Throws hresult_illegal_method_call for a wait begin_evaluation refused (next_step::refuse), with no lock held.
[[noreturn]] void refuse_wait();

template <auto Evaluate>
void store_answer(void*) {
    remembered_answer<Evaluate>::answer = Evaluate();
}

inline void abandon_evaluation(void* const guard) {
    end_evaluation(*static_cast<detail::guard*>(guard), false);
}

// Runs Evaluate so that any unwind out of it lets the guard go (os::run_unwinding).
void evaluate_guarded(guard& guard, void (*store)(void*));

// The slow path: evaluate, or wait for the thread that does, or find it done meanwhile.
template <auto Evaluate>
PROJECTION_NOINLINE decltype(Evaluate()) evaluate_once() {
    using slot = remembered_answer<Evaluate>;
    switch (begin_evaluation(slot::guard)) {
    case next_step::answer:
        break;
    case next_step::refuse:
        refuse_wait();
    case next_step::evaluate:
        evaluate_guarded(slot::guard, &store_answer<Evaluate>);
        break;
    }
    return slot::answer;
}

} // namespace Brivel::PlatformHelpers::detail
