#include "PlatformHelpers.h"

#include "CallFrame.h"
#include "RuntimeClasses.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>

// ---------------------------------------------------------------------------------------------------------
// The call frame's slow path: one lock and one wait condition for every guard of the module

namespace Brivel::PlatformHelpers::detail {
namespace {

// One lock and one wait condition for every guard. Made on first use, since neither has a constant
// initialisation on every target, and never destroyed: the module runs no clean-up of its own at exit or
// unload.
struct Frame {
    std::mutex lock;
    std::condition_variable changed;
};

// A cache line of its own: taking the lock writes it, and the remembered answers that fast paths read must
// not share a line with it.
constexpr std::size_t kCacheLine = 64;

Frame& TheFrame() {
    alignas(kCacheLine) static unsigned char storage[(sizeof(Frame) + kCacheLine - 1) / kCacheLine * kCacheLine];
    static Frame* const frame = new (storage) Frame;
    return *frame;
}

} // namespace

bool begin_evaluation(guard& state) {
    Frame& frame = TheFrame();
    std::unique_lock lock(frame.lock);
    for (;;) {
        switch (state.load(std::memory_order_relaxed)) {
        case guard_state::evaluated:
            return false;
        case guard_state::being_evaluated:
            frame.changed.wait(lock);
            break;
        case guard_state::not_evaluated:
            state.store(guard_state::being_evaluated, std::memory_order_relaxed);
            return true;
        }
    }
}

void end_evaluation(guard& state, bool const succeeded) noexcept {
    Frame& frame = TheFrame();
    {
        std::lock_guard lock(frame.lock);
        // Release: a reader that sees evaluated without the lock also sees the answer stored before.
        state.store(succeeded ? guard_state::evaluated : guard_state::not_evaluated, std::memory_order_release);
    }
    frame.changed.notify_all();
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
