// The call frame every export shares, seen from a host: once per process, waiting, failure and take-over.
// Each test runs in a process of its own, so each sees the first calls.

#include "exports.h"
#include "standin_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Brivel::PlatformHelpers::IsRunningWin11;
using exports::Export;
using standin::kContractQuery;

constexpr std::int32_t kFail = static_cast<std::int32_t>(0x80004005u); // E_FAIL

// Long enough for a started thread to reach the guard it will wait on; the tests hold no timing assertions,
// a thread that arrives late only makes the case weaker, never wrong.
void LetThreadsArrive() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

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
    std::vector<std::future<bool>> callers;
    for (int i = 0; i < 8; ++i) {
        callers.push_back(std::async(std::launch::async, IsRunningWin11));
    }
    STANDIN(StandinWaitHeld)(kContractQuery, 1);
    LetThreadsArrive();
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 1) << "a second caller reached the platform";
    STANDIN(StandinRelease)(kContractQuery);
    for (auto& caller : callers) {
        EXPECT_TRUE(caller.get());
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
    auto first = std::async(std::launch::async, IsRunningWin11);
    STANDIN(StandinWaitHeld)(kContractQuery, 1);
    auto waiting = std::async(std::launch::async, IsRunningWin11);
    LetThreadsArrive();
    STANDIN(StandinRelease)(kContractQuery);

    EXPECT_THROW(first.get(), winrt::hresult_error);
    EXPECT_TRUE(waiting.get()) << "the waiting caller returned the empty slot instead of evaluating";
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
    EXPECT_EQ(exports::Waveforms::PencilContinuous(), 0x100C);
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 1);
    EXPECT_TRUE(IsRunningWin11());
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 1);
}

TEST(CallFrame, ConcurrentFirstCallsOfAWaveformAskOnce) {
    STANDIN(StandinHold)("MarkerContinuous");
    std::vector<std::future<std::uint16_t>> callers;
    for (int i = 0; i < 8; ++i) {
        callers.push_back(std::async(std::launch::async, exports::Waveforms::MarkerContinuous));
    }
    STANDIN(StandinWaitHeld)("MarkerContinuous", 1);
    LetThreadsArrive();
    STANDIN(StandinRelease)("MarkerContinuous");
    for (auto& caller : callers) {
        EXPECT_EQ(caller.get(), 0x100D);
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

// The result of a call that may hang; a hang ends the test process with a message rather than never.
template <typename Result>
Result Finished(std::future<Result>& call) {
    if (call.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        std::fprintf(stderr, "a call never returned: a thread waits on its own evaluation\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
    return call.get();
}

std::uint16_t WithoutHanging(std::uint16_t (*const first_call)()) {
    auto call = std::async(std::launch::async, first_call);
    return Finished(call);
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

void PrintTo(CallBackCase const& c, std::ostream* const out) {
    *out << c.description;
}

class CallBackFromThePlatform : public testing::TestWithParam<CallBackCase> {};

TEST_P(CallBackFromThePlatform, ThrowsAtOnceIntoItsOwnEvaluationAndWorksElsewhere) {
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
        EXPECT_TRUE(back.returned) << "threw " << std::hex << back.code;
        EXPECT_EQ(back.answer, c.expected_answer);
    }
    EXPECT_EQ(STANDIN(StandinCalls)(c.site), 1);
    EXPECT_EQ(c.first_call(), c.first_answer) << "the answer was not remembered";
    EXPECT_EQ(STANDIN(StandinCalls)(c.site), 1);
}

std::uint16_t CallBrush() {
    return exports::Waveforms::BrushContinuous();
}
std::uint16_t CallEraser() {
    return exports::Waveforms::EraserContinuous();
}

INSTANTIATE_TEST_SUITE_P(
    Exports, CallBackFromThePlatform,
    testing::Values(CallBackCase{"IsRunningWin11IntoItself", "IsRunningWin11 from its contract query", kContractQuery,
                                 false, CallIsRunningWin11, 1, CallIsRunningWin11, kIllegalMethodCall, 0},
                    CallBackCase{"BrushIntoItselfFromItsModule", "BrushContinuous from the class module it activates",
                                 standin::kWaveforms, true, CallBrush, 0x100F, CallBrush, kIllegalMethodCall, 0},
                    CallBackCase{"BrushIntoItselfFromItsGetter", "BrushContinuous from its getter", "BrushContinuous",
                                 false, CallBrush, 0x100F, CallBrush, kIllegalMethodCall, 0},
                    CallBackCase{"BrushIntoItselfFromItsNestedCheck",
                                 "BrushContinuous from the contract query of its nested IsRunningWin11", kContractQuery,
                                 false, CallBrush, 0x100F, CallBrush, kIllegalMethodCall, 0},
                    CallBackCase{"EvaluatedIsRunningWin11FromBrush",
                                 "IsRunningWin11, already evaluated, from the BrushContinuous getter",
                                 "BrushContinuous", false, CallBrush, 0x100F, CallIsRunningWin11, 0, 1},
                    CallBackCase{"UnevaluatedEraserFromBrush",
                                 "EraserContinuous, not yet evaluated, from the BrushContinuous getter",
                                 "BrushContinuous", false, CallBrush, 0x100F, CallEraser, 0, 0x1010}),
    [](testing::TestParamInfo<CallBackCase> const& info) { return std::string(info.param.name); });

// The thread whose first evaluation failed is no longer the evaluator: once another thread evaluates, its
// next call waits for that evaluation and answers, rather than being refused as a call into its own.
TEST(CallFrame, AThreadWhoseEvaluationFailedWaitsForTheNextOneAndGetsItsAnswer) {
    STANDIN(StandinInject)(kContractQuery, kFail, 1);
    std::atomic<bool> failed{false};
    std::atomic<bool> evaluated_elsewhere{false};
    auto failed_first = std::async(std::launch::async, [&] {
        EXPECT_THROW(IsRunningWin11(), winrt::hresult_error);
        failed = true;
        while (!evaluated_elsewhere) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return IsRunningWin11();
    });
    while (!failed) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    STANDIN(StandinHold)(kContractQuery);
    auto evaluator = std::async(std::launch::async, IsRunningWin11);
    STANDIN(StandinWaitHeld)(kContractQuery, 1);
    evaluated_elsewhere = true;
    LetThreadsArrive();
    EXPECT_EQ(failed_first.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the thread that failed did not wait for the evaluation in progress";
    STANDIN(StandinRelease)(kContractQuery);
    EXPECT_TRUE(Finished(evaluator));
    EXPECT_TRUE(Finished(failed_first)) << "the thread that failed was refused";
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 2);
}

TEST(CallFrame, OtherThreadsStillWaitWhileTheEvaluatorIsCalledBack) {
    CallBack back{CallIsRunningWin11};
    STANDIN(StandinOnCall)(kContractQuery, CallBackIntoTheLibrary, &back);
    STANDIN(StandinHold)(kContractQuery); // the call back comes first, then the evaluation is held
    auto evaluator = std::async(std::launch::async, IsRunningWin11);
    STANDIN(StandinWaitHeld)(kContractQuery, 1);
    auto waiting = std::async(std::launch::async, IsRunningWin11);
    LetThreadsArrive();
    EXPECT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the other thread did not wait";
    STANDIN(StandinRelease)(kContractQuery);

    EXPECT_TRUE(Finished(evaluator));
    EXPECT_TRUE(Finished(waiting));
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
    std::future<std::uint16_t> eraser;
    CallBack back{CallEraser};
};

void StartEraserThenCallIt(void* const context) {
    auto& nested = *static_cast<NestedCycle*>(context);
    nested.eraser = std::async(std::launch::async, CallEraser);
    LetThreadsArrive(); // B now holds EraserContinuous and waits for IsRunningWin11, which A holds
    CallBackIntoTheLibrary(&nested.back);
}

TEST(CallFrame, AWaitThatWouldCloseACycleThroughANestedEvaluationIsRefusedAtOnce) {
    NestedCycle nested;
    STANDIN(StandinOnCall)(kContractQuery, StartEraserThenCallIt, &nested);
    EXPECT_EQ(WithoutHanging(CallBrush), 0x100F) << "the evaluation in progress was disturbed";
    STANDIN(StandinOnCall)(kContractQuery, nullptr, nullptr);
    EXPECT_FALSE(nested.back.returned);
    EXPECT_EQ(nested.back.code, kIllegalMethodCall);
    EXPECT_EQ(Finished(nested.eraser), 0x1010);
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
            links_.push_back({this, {calls ? next.call : nullptr}});
        }
    }

    // Every waveform's first call, each on a thread of its own, the getters calling on.
    void Run() {
        ASSERT_TRUE(IsRunningWin11()); // evaluated beforehand: the waits are on the waveforms alone
        for (std::size_t i = 0; i < links_.size(); ++i) {
            STANDIN(StandinOnCall)(exports::kWaveforms[i].site, MeetThenCallOn, &links_[i]);
        }
        std::vector<std::future<std::uint16_t>> evaluations;
        for (std::size_t i = 0; i < links_.size(); ++i) {
            evaluations.push_back(std::async(std::launch::async, exports::kWaveforms[i].call));
        }
        for (std::size_t i = 0; i < links_.size(); ++i) {
            EXPECT_EQ(Finished(evaluations[i]), exports::kWaveforms[i].windows11_value)
                << exports::kWaveforms[i].name << ": the evaluation in progress was disturbed";
            STANDIN(StandinOnCall)(exports::kWaveforms[i].site, nullptr, nullptr);
            EXPECT_EQ(STANDIN(StandinCalls)(exports::kWaveforms[i].site), 1) << exports::kWaveforms[i].name;
        }
    }

    // How many of the calls from the getters were refused with hresult_illegal_method_call; every other one
    // must have returned its waveform's answer.
    int Refused() const {
        int refused = 0;
        for (std::size_t i = 0; i < links_.size(); ++i) {
            CallBack const& back = links_[i].back;
            if (!back.call) {
                continue;
            }
            if (back.returned) {
                EXPECT_EQ(back.answer, exports::kWaveforms[(i + 1) % links_.size()].windows11_value);
            } else {
                EXPECT_EQ(back.code, kIllegalMethodCall) << "from " << exports::kWaveforms[i].name;
                ++refused;
            }
        }
        return refused;
    }

private:
    struct Link {
        WaitChain* chain;
        CallBack back;
    };

    static void MeetThenCallOn(void* const context) {
        auto& link = *static_cast<Link*>(context);
        // Every thread inside its getter first; a spin, since std::barrier hung here under Wine with mingw-w64's
        // libstdc++.
        ++link.chain->inside_;
        while (link.chain->inside_ < link.chain->threads_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (link.back.call) {
            CallBackIntoTheLibrary(&link.back);
        } else {
            LetThreadsArrive(); // the others now wait, down the chain, for this evaluation
        }
    }

    std::size_t const threads_;
    std::atomic<std::size_t> inside_{0};
    std::vector<Link> links_;
};

struct WaitChainCase {
    char const* name;
    std::size_t threads;
    WaitChain::last_calls last;
    int refused; // the one call that would close the cycle, or none
};

void PrintTo(WaitChainCase const& c, std::ostream* const out) {
    *out << c.threads << " threads, the last calling "
         << (c.last == WaitChain::last_calls::the_first ? "the first one's waveform" : "nothing");
}

class WaitChains : public testing::TestWithParam<WaitChainCase> {};

// In a cycle, whichever thread's wait would close it is refused, and only that one: the others wait for the
// refused thread's evaluation, which carries on. A chain that ends waits, every thread of it.
TEST_P(WaitChains, AreRefusedWhereAWaitWouldCloseACycleAndWaitedOutOtherwise) {
    WaitChainCase const& c = GetParam();
    WaitChain chain(c.threads, c.last);
    chain.Run();
    EXPECT_EQ(chain.Refused(), c.refused);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, WaitChains,
    testing::Values(WaitChainCase{"CrossOfTwoThreads", 2, WaitChain::last_calls::the_first, 1},
                    WaitChainCase{"CycleOfThreeThreads", 3, WaitChain::last_calls::the_first, 1},
                    WaitChainCase{"CycleOfSixThreads", 6, WaitChain::last_calls::the_first, 1},
                    WaitChainCase{"ChainOfTwoThreadsEndingInOneThatWaitsForNoOne", 2, WaitChain::last_calls::nothing, 0},
                    WaitChainCase{"ChainOfSixThreadsEndingInOneThatWaitsForNoOne", 6, WaitChain::last_calls::nothing,
                                  0}),
    [](testing::TestParamInfo<WaitChainCase> const& info) { return std::string(info.param.name); });

TEST(CallFrame, ManyThreadsThroughFailedFirstEvaluationsAllAgree) {
    // Every platform call behind the seven exports fails once. Threads end holding the error information of
    // the failures they met, while others retry.
    STANDIN(StandinInject)(kContractQuery, kFail, 1);
    for (auto const& waveform : exports::kWaveforms) {
        STANDIN(StandinInject)(waveform.name, kFail, 1);
    }
    constexpr int kThreads = 32;
    constexpr std::size_t kExports = std::size(exports::kWaveforms) + 1;
    std::vector<std::thread> threads;
    std::vector<int> wrong_answers(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong_answers] {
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
        });
    }
    for (auto& thread : threads) {
        thread.join();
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
