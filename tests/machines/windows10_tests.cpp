// The simulated Windows 10 machine: the contract is below major version 14. The stand-in simulates it when
// STANDIN_WINDOWS_VERSION=10 as it starts, which the case set's machine sets (case-sets.cmake). Shared by
// every harness (case.h).

#include "case.h"
#include "exports.h"
#include "standin_client.h"

namespace {

using Brivel::PlatformHelpers::IsRunningWin11;
using standin::kContractQuery;

TEST(Windows10, FalseIsRememberedLikeTrue) {
    EXPECT_FALSE(IsRunningWin11());
    STANDIN(StandinSetContractMajor)(15);
    EXPECT_FALSE(IsRunningWin11());
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 1);
}

TEST(Windows10, WaveformsAnswerZeroWithoutActivatingTheHapticsClass) {
    for (int round = 0; round < 2; ++round) {
        for (auto const& waveform : exports::kWaveforms) {
            EXPECT_EQ(waveform.call(), 0) << waveform.name;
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
