// On a simulated Windows 10: the contract is below major version 14. These run with STANDIN_WINDOWS_VERSION=10.

#include "exports.h"
#include "standin_client.h"

#include <gtest/gtest.h>

namespace {

using Brivel::PlatformHelpers::IsRunningWin11;
using standin::kContractQuery;


TEST(Windows10, FalseIsRememberedLikeTrue) {
    EXPECT_FALSE(IsRunningWin11());
    // Version 15 would satisfy the check for 14, so a fresh query would now answer true. A second
    // false, with one query counted, can only be the remembered answer.
    STANDIN(StandinSetContractMajor)(15);
    EXPECT_FALSE(IsRunningWin11());
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 1);
}

TEST(Windows10, WaveformsAnswerZeroWithoutApproachingTheHapticsClass) {
    // The second round shows that the zeros are answered without asking again: both rounds
    // together cost the single contract query counted below.
    for (int round = 0; round < 2; ++round) {
        for (auto const& waveform : exports::kWaveforms) {
            EXPECT_EQ(waveform.read(), 0) << waveform.name;
        }
    }
    EXPECT_EQ(STANDIN(StandinCalls)(standin::kWaveforms), 0);
    for (auto const& waveform : exports::kWaveforms) {
        EXPECT_EQ(STANDIN(StandinCalls)(waveform.name), 0) << waveform.name;
    }
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 1);
    EXPECT_EQ(standin::ModuleLog(), "") << "a class module was tried";
}

} // namespace
