// The call frame's slow path: one lock and one wait condition for every guard of the module.

#include "CallFrame.h"

#include "FrameLock.h"

#include <winrt/errors.h>

namespace Brivel::PlatformHelpers::detail {
namespace {

// A cache line of its own: taking the lock writes it, and the remembered answers that fast paths read must
// not share a line with it. Never destroyed: the module runs no clean-up of its own.
struct alignas(64) module_frame {
    frame_lock lock;
};
constinit module_frame g_frame;

class holding_lock {
public:
    holding_lock() noexcept { g_frame.lock.lock(); }
    ~holding_lock() { g_frame.lock.unlock(); }
    holding_lock(holding_lock const&) = delete;
    holding_lock& operator=(holding_lock const&) = delete;
};

} // namespace

bool begin_evaluation(guard& state) {
    std::uintptr_t const caller = calling_thread();
    holding_lock const held;
    for (;;) {
        switch (state.state.load(std::memory_order_relaxed)) {
        case guard_state::evaluated:
            return false;
        case guard_state::being_evaluated:
            if (state.evaluator == caller) {
                // The evaluation in progress is the caller's own, further up its stack: it would wait on
                // itself for good. (The lock is let go as this unwinds.)
                throw winrt::hresult_illegal_method_call();
            }
            g_frame.lock.wait();
            break;
        case guard_state::not_evaluated:
            state.state.store(guard_state::being_evaluated, std::memory_order_relaxed);
            state.evaluator = caller;
            return true;
        }
    }
}

void end_evaluation(guard& state, bool const succeeded) noexcept {
    {
        holding_lock const held;
        // Release: a reader that sees evaluated without the lock also sees the answer stored before.
        state.state.store(succeeded ? guard_state::evaluated : guard_state::not_evaluated,
                          std::memory_order_release);
    }
    g_frame.lock.wake_all();
}

} // namespace Brivel::PlatformHelpers::detail
