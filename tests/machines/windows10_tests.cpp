// The simulated Windows 10 machine: the contract is below major version 14. This executable makes its own
// process that machine (main, below), so every case compiled into it runs there.

#include "exports.h"
#include "standin_client.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

// The stand-in simulates Windows 10 when STANDIN_WINDOWS_VERSION says so as it starts, which is at the first
// platform call, after this.
int main(int argc, char** argv) {
#if defined(_WIN32)
    _putenv("STANDIN_WINDOWS_VERSION=10");
#else
    setenv("STANDIN_WINDOWS_VERSION", "10", 1);
#endif
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
