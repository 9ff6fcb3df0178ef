// The call frame every export shares, seen from a host: once per process, waiting, failure and take-over.
// Each test runs in a process of its own, so each sees the first calls.

#include "exports.h"
#include "standin_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using Brivel::PlatformHelpers::IsRunningWin11;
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
        EXPECT_EQ(waveform.read(), waveform.windows11_value) << waveform.name;
        STANDIN(StandinSetWaveform)(waveform.name, 0x4242);
    }
    for (auto const& waveform : exports::kWaveforms) {
        EXPECT_EQ(waveform.read(), waveform.windows11_value) << waveform.name;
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
                        wrong_answers[t] += waveform.read() == waveform.windows11_value ? 0 : 1;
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
        EXPECT_EQ(waveform.read(), waveform.windows11_value) << waveform.name;
    }
}

} // namespace
