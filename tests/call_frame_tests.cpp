// The call frame every export shares, seen from a host: once per process, waiting, failure and take-over.
// Each test runs in a process of its own, so each sees the first calls. Shared by every harness (case.h).

#include "case.h"
#include "exports.h"
#include "standin_client.h"

#include <PlatformHelpers/CallFrame.h>

#include <atomic>
#include <cstddef>

namespace {

namespace windows11 = exports::windows11;
using Brivel::PlatformHelpers::IsRunningWin11;
using exports::Export;
using standin::kContractQuery;
using threads::LetThreadsArrive;
using threads::Thread;

constexpr std::int32_t kFail = static_cast<std::int32_t>(0x80004005u); // E_FAIL

using BoolCall = bool (*)();
using WaveformCall = std::uint16_t (*)();

TEST(CallFrame, AsksThePlatformOnceAndRemembers) {
    EXPECT_TRUE(IsRunningWin11());
    EXPECT_TRUE(IsRunningWin11());
    EXPECT_TRUE(IsRunningWin11());
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 1);
    EXPECT_EQ(standin::LastContractName(), "Windows.Foundation.UniversalApiContract");
    EXPECT_EQ(STANDIN(StandinLastContractMajor)(), 14);
}

TEST(CallFrame, ConcurrentFirstCallersWaitForTheOneEvaluation) {
    STANDIN(StandinHold)(kContractQuery);
    Thread<BoolCall> callers[8];
    for (auto& caller : callers) {
        caller.Start(IsRunningWin11);
    }
    STANDIN(StandinWaitHeld)(kContractQuery, 1);
    LetThreadsArrive();
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 1) << "a second caller reached the platform";
    STANDIN(StandinRelease)(kContractQuery);
    for (auto& caller : callers) {
        EXPECT_TRUE(caller.Join());
        EXPECT_FALSE(caller.Threw());
    }
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 1);
}

TEST(CallFrame, FailureIsNotRememberedAndTheNextCallAsksAgain) {
    STANDIN(StandinInject)(kContractQuery, kFail, 1);
    try {
        IsRunningWin11();
        FAIL() << "the injected failure did not reach the host";
    } catch (winrt::hresult_error const& error) {
        EXPECT_EQ(error.code(), kFail);
    }
    EXPECT_TRUE(IsRunningWin11());
    EXPECT_TRUE(IsRunningWin11());
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 2);
}

TEST(CallFrame, AWaitingCallerTakesOverAfterAFailure) {
    STANDIN(StandinHold)(kContractQuery);
    STANDIN(StandinInject)(kContractQuery, kFail, 1);
    Thread<BoolCall> first(IsRunningWin11);
    STANDIN(StandinWaitHeld)(kContractQuery, 1);
    Thread<BoolCall> waiting(IsRunningWin11);
    LetThreadsArrive();
    STANDIN(StandinRelease)(kContractQuery);

    first.Join("the first caller");
    EXPECT_TRUE(first.Threw());
    EXPECT_EQ(first.Code(), kFail);
    EXPECT_TRUE(waiting.Join("the waiting caller"))
        << "the waiting caller returned the empty slot instead of evaluating";
    EXPECT_FALSE(waiting.Threw());
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 2);
}

TEST(CallFrame, RemembersTheAnswerEvenWhenThePlatformChangesIt) {
    EXPECT_TRUE(IsRunningWin11());
    STANDIN(StandinSetContractMajor)(10);
    EXPECT_TRUE(IsRunningWin11());
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 1);
}

TEST(CallFrame, EachWaveformRemembersItsOwnAnswer) {
    for (auto const& waveform : exports::kWaveforms) {
        EXPECT_EQ(waveform.call(), waveform.windows11_value) << waveform.name;
        STANDIN(StandinSetWaveform)(waveform.name, 0x4242);
    }
    for (auto const& waveform : exports::kWaveforms) {
        EXPECT_EQ(waveform.call(), waveform.windows11_value) << waveform.name;
        EXPECT_EQ(STANDIN(StandinCalls)(waveform.name), 1) << waveform.name;
    }
}

TEST(CallFrame, AWaveformCalledFirstEvaluatesIsRunningWin11InsideItsOwnEvaluation) {
    // Were the nested evaluation to block on a lock the outer one holds, this would hang.
    EXPECT_EQ(exports::Waveforms::PencilContinuous(), windows11::kPencilContinuous);
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 1);
    EXPECT_TRUE(IsRunningWin11());
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 1);
}

TEST(CallFrame, ConcurrentFirstCallsOfAWaveformAskOnce) {
    STANDIN(StandinHold)("MarkerContinuous");
    Thread<WaveformCall> callers[8];
    for (auto& caller : callers) {
        caller.Start(exports::Waveforms::MarkerContinuous);
    }
    STANDIN(StandinWaitHeld)("MarkerContinuous", 1);
    LetThreadsArrive();
    STANDIN(StandinRelease)("MarkerContinuous");
    for (auto& caller : callers) {
        EXPECT_EQ(caller.Join(), windows11::kMarkerContinuous);
    }
    EXPECT_EQ(STANDIN(StandinCalls)("MarkerContinuous"), 1);
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 1);
}

// ---------------------------------------------------------------------------------------------------------
// Calls that come back into the library from inside the platform, on the evaluating thread

// What a call back into the library saw: the answer, or the code of what it threw.
struct CallBack {
    std::uint16_t (*call)();
    bool returned = false;
    std::uint16_t answer = 0;
    std::int32_t code = 0;
};

void CallBackIntoTheLibrary(void* const context) {
    auto& back = *static_cast<CallBack*>(context);
    try {
        back.answer = back.call();
        back.returned = true;
    } catch (winrt::hresult_error const& error) {
        back.code = error.code();
    }
}

std::uint16_t CallIsRunningWin11() {
    return IsRunningWin11() ? 1 : 0;
}

// The answer of a first call on a thread of its own; a hang ends the test process with a message rather
// than never.
std::uint16_t WithoutHanging(std::uint16_t (*const first_call)()) {
    Thread<WaveformCall> call(first_call);
    return call.Join("a first call");
}

constexpr std::int32_t kIllegalMethodCall = static_cast<std::int32_t>(0x8000000Eu);

struct CallBackCase {
    char const* name;        // the test's name
    char const* description; // what the listing shows
    char const* site;        // where the platform calls back
    bool through_module;     // the haptics class is found by the fallback to a class module
    std::uint16_t (*first_call)();
    std::uint16_t first_answer;
    std::uint16_t (*called_back)();
    std::int32_t expected_code; // 0: the call back returns
    std::uint16_t expected_answer;
};

text::Text Describe(CallBackCase const& c) {
    return c.description;
}

std::uint16_t CallBrush() {
    return exports::Waveforms::BrushContinuous();
}
std::uint16_t CallEraser() {
    return exports::Waveforms::EraserContinuous();
}

constexpr CallBackCase kCallBacks[] = {
    {"IsRunningWin11IntoItself", "IsRunningWin11 from its contract query", kContractQuery, false, CallIsRunningWin11, 1,
     CallIsRunningWin11, kIllegalMethodCall, 0},
    {"BrushIntoItselfFromItsModule", "BrushContinuous from the class module it activates", standin::kWaveforms, true,
     CallBrush, windows11::kBrushContinuous, CallBrush, kIllegalMethodCall, 0},
    {"BrushIntoItselfFromItsGetter", "BrushContinuous from its getter", "BrushContinuous", false, CallBrush,
     windows11::kBrushContinuous, CallBrush, kIllegalMethodCall, 0},
    {"BrushIntoItselfFromItsNestedCheck", "BrushContinuous from the contract query of its nested IsRunningWin11",
     kContractQuery, false, CallBrush, windows11::kBrushContinuous, CallBrush, kIllegalMethodCall, 0},
    {"EvaluatedIsRunningWin11FromBrush", "IsRunningWin11, already evaluated, from the BrushContinuous getter",
     "BrushContinuous", false, CallBrush, windows11::kBrushContinuous, CallIsRunningWin11, 0, 1},
    {"UnevaluatedEraserFromBrush", "EraserContinuous, not yet evaluated, from the BrushContinuous getter",
     "BrushContinuous", false, CallBrush, windows11::kBrushContinuous, CallEraser, 0, windows11::kEraserContinuous},
};

TEST_TABLE(Exports, CallBackFromThePlatform, ThrowsAtOnceIntoItsOwnEvaluationAndWorksElsewhere, CallBackCase,
           kCallBacks) {
    CallBackCase const& c = GetParam();
    if (c.through_module) {
        STANDIN(StandinSetRegistered)(standin::kWaveforms, false);
        STANDIN(StandinSetModuleServes)("Windows.Devices.Haptics", true);
    }
    CallBack back{c.called_back};
    STANDIN(StandinOnCall)(c.site, CallBackIntoTheLibrary, &back);

    EXPECT_EQ(WithoutHanging(c.first_call), c.first_answer) << "the evaluation in progress was disturbed";
    STANDIN(StandinOnCall)(c.site, nullptr, nullptr);
    if (c.expected_code) {
        EXPECT_FALSE(back.returned);
        EXPECT_EQ(back.code, c.expected_code);
    } else {
        EXPECT_TRUE(back.returned) << "threw " << back.code;
        EXPECT_EQ(back.answer, c.expected_answer);
    }
    EXPECT_EQ(STANDIN(StandinCalls)(c.site), 1);
    EXPECT_EQ(c.first_call(), c.first_answer) << "the answer was not remembered";
    EXPECT_EQ(STANDIN(StandinCalls)(c.site), 1);
}

// The thread whose first evaluation failed is no longer the evaluator: once another thread evaluates, its
// next call waits for that evaluation and answers, rather than being refused as a call into its own.
TEST(CallFrame, AThreadWhoseEvaluationFailedWaitsForTheNextOneAndGetsItsAnswer) {
    STANDIN(StandinInject)(kContractQuery, kFail, 1);
    std::atomic<bool> failed{false};
    std::atomic<bool> evaluated_elsewhere{false};
    auto const fail_then_call_again = [&] {
        EXPECT_THROW(IsRunningWin11(), winrt::hresult_error);
        failed.store(true);
        while (!evaluated_elsewhere.load()) {
            threads::Pause(1);
        }
        return IsRunningWin11();
    };
    Thread<decltype(fail_then_call_again)> failed_first(fail_then_call_again);
    while (!failed.load()) {
        threads::Pause(1);
    }
    STANDIN(StandinHold)(kContractQuery);
    Thread<BoolCall> evaluator(IsRunningWin11);
    STANDIN(StandinWaitHeld)(kContractQuery, 1);
    evaluated_elsewhere.store(true);
    LetThreadsArrive();
    EXPECT_TRUE(failed_first.Running()) << "the thread that failed did not wait for the evaluation in progress";
    STANDIN(StandinRelease)(kContractQuery);
    EXPECT_TRUE(evaluator.Join("the evaluator"));
    EXPECT_FALSE(evaluator.Threw());
    EXPECT_TRUE(failed_first.Join("the thread that failed")) << "the thread that failed was refused";
    EXPECT_FALSE(failed_first.Threw()) << "the thread that failed was refused";
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 2);
}

TEST(CallFrame, OtherThreadsStillWaitWhileTheEvaluatorIsCalledBack) {
    CallBack back{CallIsRunningWin11};
    STANDIN(StandinOnCall)(kContractQuery, CallBackIntoTheLibrary, &back);
    STANDIN(StandinHold)(kContractQuery); // the call back comes first, then the evaluation is held
    Thread<BoolCall> evaluator(IsRunningWin11);
    STANDIN(StandinWaitHeld)(kContractQuery, 1);
    Thread<BoolCall> waiting(IsRunningWin11);
    LetThreadsArrive();
    EXPECT_TRUE(waiting.Running()) << "the other thread did not wait";
    STANDIN(StandinRelease)(kContractQuery);

    EXPECT_TRUE(evaluator.Join("the evaluator"));
    EXPECT_FALSE(evaluator.Threw());
    EXPECT_TRUE(waiting.Join("the waiting caller"));
    EXPECT_FALSE(waiting.Threw());
    EXPECT_EQ(back.code, kIllegalMethodCall);
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 1);
    STANDIN(StandinOnCall)(kContractQuery, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Waits across threads: a wait that would close a cycle is refused at once; any other wait waits

// The nested case: thread A evaluates BrushContinuous, which evaluates IsRunningWin11 inside; thread B's
// EraserContinuous waits for that IsRunningWin11. From A's contract query, the host calls EraserContinuous,
// which B holds: A would wait for B, which waits for A. A's call is refused; both evaluations answer.
struct NestedCycle {
    Thread<WaveformCall> eraser;
    CallBack back{CallEraser};
};

void StartEraserThenCallIt(void* const context) {
    auto& nested = *static_cast<NestedCycle*>(context);
    nested.eraser.Start(CallEraser);
    LetThreadsArrive(); // B now holds EraserContinuous and waits for IsRunningWin11, which A holds
    CallBackIntoTheLibrary(&nested.back);
}

TEST(CallFrame, AWaitThatWouldCloseACycleThroughANestedEvaluationIsRefusedAtOnce) {
    NestedCycle nested;
    STANDIN(StandinOnCall)(kContractQuery, StartEraserThenCallIt, &nested);
    EXPECT_EQ(WithoutHanging(CallBrush), windows11::kBrushContinuous) << "the evaluation in progress was disturbed";
    STANDIN(StandinOnCall)(kContractQuery, nullptr, nullptr);
    EXPECT_FALSE(nested.back.returned);
    EXPECT_EQ(nested.back.code, kIllegalMethodCall);
    EXPECT_EQ(nested.eraser.Join("the evaluation of EraserContinuous"), windows11::kEraserContinuous);
    EXPECT_FALSE(nested.eraser.Threw());
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 1);
    EXPECT_EQ(STANDIN(StandinCalls)("EraserContinuous"), 1);
}

// Threads each evaluating a waveform of their own, which from its getter calls the next thread's waveform
// once all of them are inside their getters. The last thread calls the first one's (a cycle of waits) or
// nothing (a chain that ends at a thread that waits for no one; it returns once the others wait for it).
class WaitChain {
public:
    enum class last_calls { the_first, nothing };

    WaitChain(std::size_t const threads, last_calls const last) : threads_(threads) {
        for (std::size_t i = 0; i < threads; ++i) {
            Export const& next = exports::kWaveforms[(i + 1) % threads];
            bool const calls = i + 1 < threads || last == last_calls::the_first;
            links_[i] = {this, {calls ? next.call : nullptr}};
        }
    }

    // Every waveform's first call, each on a thread of its own, the getters calling on.
    void Run() {
        ASSERT_TRUE(IsRunningWin11()); // evaluated beforehand: the waits are on the waveforms alone
        for (std::size_t i = 0; i < threads_; ++i) {
            STANDIN(StandinOnCall)(exports::kWaveforms[i].site, MeetThenCallOn, &links_[i]);
        }
        Thread<WaveformCall> evaluations[exports::kWaveforms.size()];
        for (std::size_t i = 0; i < threads_; ++i) {
            evaluations[i].Start(exports::kWaveforms[i].call);
        }
        for (std::size_t i = 0; i < threads_; ++i) {
            EXPECT_EQ(evaluations[i].Join(exports::kWaveforms[i].name), exports::kWaveforms[i].windows11_value)
                << exports::kWaveforms[i].name << ": the evaluation in progress was disturbed";
            EXPECT_FALSE(evaluations[i].Threw()) << exports::kWaveforms[i].name;
            STANDIN(StandinOnCall)(exports::kWaveforms[i].site, nullptr, nullptr);
            EXPECT_EQ(STANDIN(StandinCalls)(exports::kWaveforms[i].site), 1) << exports::kWaveforms[i].name;
        }
    }

    // How many of the calls from the getters were refused with hresult_illegal_method_call; every other one
    // must have returned its waveform's answer.
    int Refused() const {
        int refused = 0;
        for (std::size_t i = 0; i < threads_; ++i) {
            CallBack const& back = links_[i].back;
            if (!back.call) {
                continue;
            }
            if (back.returned) {
                EXPECT_EQ(back.answer, exports::kWaveforms[(i + 1) % threads_].windows11_value);
            } else {
                EXPECT_EQ(back.code, kIllegalMethodCall) << "from " << exports::kWaveforms[i].name;
                ++refused;
            }
        }
        return refused;
    }

private:
    struct Link {
        WaitChain* chain = nullptr;
        CallBack back{nullptr};
    };

    static void MeetThenCallOn(void* const context) {
        auto& link = *static_cast<Link*>(context);
        // Every thread inside its getter first.
        link.chain->inside_.ArriveAndWait();
        if (link.back.call) {
            CallBackIntoTheLibrary(&link.back);
        } else {
            LetThreadsArrive(); // the others now wait, down the chain, for this evaluation
        }
    }

    std::size_t const threads_;
    threads::Barrier inside_{static_cast<int>(threads_)};
    Link links_[exports::kWaveforms.size()];
};

struct WaitChainCase {
    char const* name;
    std::size_t threads;
    WaitChain::last_calls last;
    int refused; // the one call that would close the cycle, or none
};

text::Text Describe(WaitChainCase const& c) {
    return text::Text().Format("%zu threads, the last calling %s", c.threads,
                               c.last == WaitChain::last_calls::the_first ? "the first one's waveform" : "nothing");
}

constexpr WaitChainCase kWaitChains[] = {
    {"CrossOfTwoThreads", 2, WaitChain::last_calls::the_first, 1},
    {"CycleOfThreeThreads", 3, WaitChain::last_calls::the_first, 1},
    {"CycleOfSixThreads", 6, WaitChain::last_calls::the_first, 1},
    {"ChainOfTwoThreadsEndingInOneThatWaitsForNoOne", 2, WaitChain::last_calls::nothing, 0},
    {"ChainOfSixThreadsEndingInOneThatWaitsForNoOne", 6, WaitChain::last_calls::nothing, 0},
};

// In a cycle, whichever thread's wait would close it is refused, and only that one: the others wait for the
// refused thread's evaluation, which carries on. A chain that ends waits, every thread of it.
TEST_TABLE(Waits, WaitChains, AreRefusedWhereAWaitWouldCloseACycleAndWaitedOutOtherwise, WaitChainCase, kWaitChains) {
    WaitChainCase const& c = GetParam();
    WaitChain chain(c.threads, c.last);
    chain.Run();
    EXPECT_EQ(chain.Refused(), c.refused);
}

// The table of waiting threads the cycle check reads has room for waiter_capacity of them (64). It is tested
// at its edge: a first caller beyond it still waits for the evaluation and answers, none fails for lack of
// room; and with every entry taken but one, a cycle of waits is still seen through the waiter in the last.
constexpr unsigned kWaiterCapacity = Brivel::PlatformHelpers::detail::waiter_capacity;

TEST(CallFrame, FirstCallersBeyondTheTableOfWaitersStillWaitAndAnswer) {
    STANDIN(StandinHold)(kContractQuery);
    Thread<BoolCall> evaluator(IsRunningWin11);
    STANDIN(StandinWaitHeld)(kContractQuery, 1);
    Thread<BoolCall> waiters[kWaiterCapacity + 8];
    for (auto& waiter : waiters) {
        waiter.Start(IsRunningWin11);
    }
    LetThreadsArrive();
    for (auto const& waiter : waiters) {
        EXPECT_TRUE(waiter.Running()) << "a first caller did not wait";
    }
    STANDIN(StandinRelease)(kContractQuery);
    EXPECT_TRUE(evaluator.Join("the evaluator"));
    int answered = 0;
    for (auto& waiter : waiters) {
        answered += waiter.Join("a waiting first caller") && !waiter.Threw() ? 1 : 0;
    }
    EXPECT_EQ(answered, static_cast<int>(kWaiterCapacity + 8)) << "a first caller failed for lack of room";
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 1);
}

TEST(CallFrame, ACycleIsStillRefusedWhenTheTableOfWaitersIsFull) {
    ASSERT_TRUE(IsRunningWin11());
    // Every entry but one taken by first callers of PencilContinuous, which another thread evaluates.
    STANDIN(StandinHold)("PencilContinuous");
    Thread<WaveformCall> pencil(exports::Waveforms::PencilContinuous);
    STANDIN(StandinWaitHeld)("PencilContinuous", 1);
    Thread<WaveformCall> fillers[kWaiterCapacity - 1];
    for (auto& filler : fillers) {
        filler.Start(exports::Waveforms::PencilContinuous);
    }
    LetThreadsArrive();
    // A cross of two threads: the one that waits takes the last entry, the other's wait would close the cycle.
    WaitChain chain(2, WaitChain::last_calls::the_first);
    chain.Run();
    EXPECT_EQ(chain.Refused(), 1);
    STANDIN(StandinRelease)("PencilContinuous");
    EXPECT_EQ(pencil.Join("the evaluation of PencilContinuous"), windows11::kPencilContinuous);
    for (auto& filler : fillers) {
        EXPECT_EQ(filler.Join("a first caller of PencilContinuous"), windows11::kPencilContinuous);
    }
}

TEST(CallFrame, ManyThreadsThroughFailedFirstEvaluationsAllAgree) {
    // Every platform call behind the seven exports fails once. Threads end holding the error information of
    // the failures they met, while others retry.
    STANDIN(StandinInject)(kContractQuery, kFail, 1);
    for (auto const& waveform : exports::kWaveforms) {
        STANDIN(StandinInject)(waveform.name, kFail, 1);
    }
    constexpr int kThreads = 32;
    constexpr std::size_t kExports = exports::kWaveforms.size() + 1;
    int wrong_answers[kThreads] = {};
    struct Through {
        int t;
        int* wrong_answers;
        int operator()() const {
            for (std::size_t i = 0; i < kExports; ++i) {
                std::size_t const which = (i + static_cast<std::size_t>(t)) % kExports; // each its own order
                try {
                    if (which == 0) {
                        wrong_answers[t] += IsRunningWin11() ? 0 : 1;
                    } else {
                        auto const& waveform = exports::kWaveforms[which - 1];
                        wrong_answers[t] += waveform.call() == waveform.windows11_value ? 0 : 1;
                    }
                } catch (winrt::hresult_error const& error) {
                    wrong_answers[t] += error.code() == kFail ? 0 : 1;
                }
            }
            return 0;
        }
    };
    Thread<Through> threads[kThreads];
    for (int t = 0; t < kThreads; ++t) {
        threads[t].Start({t, wrong_answers});
    }
    for (auto& thread : threads) {
        thread.Join("a thread through the failures");
        EXPECT_FALSE(thread.Threw());
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(wrong_answers[t], 0) << "thread " << t;
    }
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 2);
    for (auto const& waveform : exports::kWaveforms) {
        EXPECT_EQ(STANDIN(StandinCalls)(waveform.name), 2) << waveform.name;
        EXPECT_EQ(waveform.call(), waveform.windows11_value) << waveform.name;
    }
}

} // namespace
