// Callers whose thread is not what it was: a first caller terminated while it waits, its stack released as
// Windows releases a terminated thread's (Wine keeps it), and a fiber that moves to another thread inside an
// evaluation. Shared by every harness (case.h).

#include "case.h"
#include "exports.h"
#include "standin_client.h"

#include <windows.h>

#include <atomic>

namespace {

namespace windows11 = exports::windows11;
using Brivel::PlatformHelpers::IsRunningWin11;
using standin::kContractQuery;
using threads::LetThreadsArrive;
using threads::Thread;

using BoolCall = bool (*)();

constexpr std::int32_t kIllegalMethodCall = static_cast<std::int32_t>(0x8000000Eu);

// ---------------------------------------------------------------------------------------------------------
// A first caller terminated while it waits

// A first caller of IsRunningWin11 on a thread of its own, which notes an address in its stack first.
struct Waiter {
    void* in_stack = nullptr;
    std::atomic<bool> calling{false};
};

DWORD WINAPI CallAndNoteTheStack(void* const context) {
    auto& waiter = *static_cast<Waiter*>(context);
    int volatile here = 0;
    waiter.in_stack = const_cast<int*>(&here);
    waiter.calling.store(true);
    try {
        IsRunningWin11();
    } catch (...) {
    }
    return 0;
}

// What Windows does with a terminated thread's initial stack, and Wine does not: gives the memory back.
bool ReleaseTheStackOf(void* const in_stack) {
    MEMORY_BASIC_INFORMATION region{};
    if (!VirtualQuery(in_stack, &region, sizeof(region))) {
        return false;
    }
    return VirtualFree(region.AllocationBase, 0, MEM_RELEASE) != 0;
}

// The library keeps nothing of a waiting thread in the thread's own memory: after the thread is terminated
// and its stack released, the next first callers' cycle checks read the table of waiters, the terminated
// one's entry among them, and neither fault nor wait for good; a wait that would close a cycle is still
// refused, and every evaluation answers.
TEST(ThreadIdentity, AWaiterTerminatedAndItsStackReleasedLeavesNothingBehind) {
    STANDIN(StandinHold)(kContractQuery);
    Thread<BoolCall> evaluator(IsRunningWin11);
    STANDIN(StandinWaitHeld)(kContractQuery, 1);

    Waiter waiter;
    HANDLE const thread = CreateThread(nullptr, 0, CallAndNoteTheStack, &waiter, 0, nullptr);
    ASSERT_TRUE(thread != nullptr);
    while (!waiter.calling.load()) {
        threads::Pause(1);
    }
    LetThreadsArrive(); // it now waits for the evaluation
    ASSERT_TRUE(TerminateThread(thread, 0xDEAD) != 0);
    ASSERT_TRUE(WaitForSingleObject(thread, 30000) == WAIT_OBJECT_0);
    CloseHandle(thread);
    ASSERT_TRUE(ReleaseTheStackOf(waiter.in_stack)) << "error " << static_cast<unsigned>(GetLastError());

    // First callers after it: one that waits, and one from inside the evaluation (a call back into it).
    Thread<BoolCall> next(IsRunningWin11);
    LetThreadsArrive();
    EXPECT_TRUE(next.Running()) << "the next first caller did not wait";
    struct Back {
        std::int32_t code = 0;
    } back;
    STANDIN(StandinOnCall)
    (
        kContractQuery,
        [](void* const context) {
            try {
                IsRunningWin11();
            } catch (winrt::hresult_error const& error) {
                static_cast<Back*>(context)->code = error.code();
            }
        },
        &back);
    STANDIN(StandinRelease)(kContractQuery);
    EXPECT_TRUE(evaluator.Join("the evaluator"));
    EXPECT_TRUE(next.Join("the first caller after the terminated one"));
    EXPECT_FALSE(next.Threw());
    STANDIN(StandinOnCall)(kContractQuery, nullptr, nullptr);
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 1);
    EXPECT_EQ(back.code, 0) << "the call back came after the evaluation: it was not expected to run";

    // And later first callers still wait where they must, and are refused where they must.
    STANDIN(StandinHold)("BrushContinuous");
    Thread<std::uint16_t (*)()> brush(exports::Waveforms::BrushContinuous);
    STANDIN(StandinWaitHeld)("BrushContinuous", 1);
    Thread<std::uint16_t (*)()> waiting(exports::Waveforms::BrushContinuous);
    LetThreadsArrive();
    EXPECT_TRUE(waiting.Running()) << "a later first caller did not wait";
    STANDIN(StandinRelease)("BrushContinuous");
    EXPECT_EQ(brush.Join("the evaluation of BrushContinuous"), windows11::kBrushContinuous);
    EXPECT_EQ(waiting.Join("a later first caller"), windows11::kBrushContinuous);
}

// ---------------------------------------------------------------------------------------------------------
// A fiber that moves to another thread inside an evaluation

// The fiber that evaluates IsRunningWin11: from inside the contract query it switches back to the thread it
// began on, parked in the evaluation; resumed by another thread, it carries the evaluation on there.
struct MovingFiber {
    void* fiber = nullptr;
    void* first_thread = nullptr;  // the fiber of the thread it began on
    void* second_thread = nullptr; // the fiber of the thread it moved to
    std::atomic<int> stage{0};     // 1: parked on the first thread; 2: moved, inside the held call; 3: done
    bool answer = false;
    bool threw = false;
};
MovingFiber g_moving;

void ParkOnTheFirstThread(void*) {
    if (g_moving.stage.load() == 0) {
        g_moving.stage.store(1);
        SwitchToFiber(g_moving.first_thread);
        g_moving.stage.store(2); // resumed by the second thread; the held call now holds it there
    }
}

void WINAPI EvaluateOnTheMove(void*) {
    try {
        g_moving.answer = IsRunningWin11();
    } catch (...) {
        g_moving.threw = true;
    }
    g_moving.stage.store(3);
    SwitchToFiber(g_moving.second_thread);
}

// What a first call of IsRunningWin11 on the calling thread gets: 1 the answer, or the code it threw.
std::int32_t CallIsRunningWin11() {
    try {
        return IsRunningWin11() ? 1 : 0;
    } catch (winrt::hresult_error const& error) {
        return error.code();
    }
}

// The library knows callers by thread, and an evaluation by the thread it began on: a fiber that moves to
// another thread inside it leaves a later first caller on the first thread refused, though waiting would do
// (the evaluation no longer runs there); the evaluation itself carries on and answers on the new thread.
TEST(ThreadIdentity, AFiberThatMovesInsideAnEvaluationLeavesItsFirstThreadRefused) {
    STANDIN(StandinOnCall)(kContractQuery, ParkOnTheFirstThread, nullptr);
    std::atomic<bool> moved{false};
    std::atomic<bool> second_may_go{false};
    std::int32_t while_parked = 0;
    std::int32_t after_the_move = 0;
    std::int32_t at_the_end = 0;

    auto const first = [&] {
        g_moving.first_thread = ConvertThreadToFiber(nullptr);
        g_moving.fiber = CreateFiber(0, EvaluateOnTheMove, nullptr);
        SwitchToFiber(g_moving.fiber); // returns once the fiber is parked
        while_parked = CallIsRunningWin11();
        STANDIN(StandinHold)(kContractQuery); // the moved fiber stays inside the call until released
        second_may_go.store(true);
        while (!moved.load()) {
            threads::Pause(1);
        }
        after_the_move = CallIsRunningWin11();
        STANDIN(StandinRelease)(kContractQuery);
        while (g_moving.stage.load() != 3) {
            threads::Pause(1);
        }
        at_the_end = CallIsRunningWin11();
        ConvertFiberToThread();
        return 0;
    };
    auto const second = [&] {
        while (!second_may_go.load()) {
            threads::Pause(1);
        }
        g_moving.second_thread = ConvertThreadToFiber(nullptr);
        SwitchToFiber(g_moving.fiber); // returns once the fiber's evaluation is done
        DeleteFiber(g_moving.fiber);
        ConvertFiberToThread();
        return 0;
    };
    // The second thread resumes the fiber, which the held call keeps inside the evaluation there; the first
    // thread is told it has moved once the stand-in holds the call.
    Thread<decltype(second)> second_thread(second);
    Thread<decltype(first)> first_thread(first);
    while (!second_may_go.load()) {
        threads::Pause(1);
    }
    STANDIN(StandinWaitHeld)(kContractQuery, 1);
    moved.store(true);
    first_thread.Join("the thread the fiber began on");
    second_thread.Join("the thread the fiber moved to");
    STANDIN(StandinOnCall)(kContractQuery, nullptr, nullptr);

    EXPECT_EQ(while_parked, kIllegalMethodCall) << "a fiber of the evaluating thread waited for a parked fiber";
    EXPECT_EQ(after_the_move, kIllegalMethodCall)
        << "known by thread: the first thread is still taken for the evaluator";
    EXPECT_EQ(g_moving.stage.load(), 3);
    EXPECT_TRUE(g_moving.answer) << "the moved evaluation did not answer";
    EXPECT_FALSE(g_moving.threw);
    EXPECT_EQ(at_the_end, 1) << "the answer was not remembered";
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 1);
}

} // namespace
