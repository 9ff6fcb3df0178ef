// How the projection reaches the runtime classes: combase found late, the multithreaded apartment joined on
// demand, the fallback to class modules named by the class name cut at a dot, and references given back.

#include "exports.h"
#include "standin_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <ostream>
#include <thread>
#include <vector>

namespace {

using Brivel::PlatformHelpers::IsRunningWin11;
using standin::kApiInformation;
using standin::kWaveforms;

TEST(Activation, CombaseIsLoadedOnFirstUseNotAtLoad) {
    EXPECT_FALSE(standin::IsLoaded("combase.so"));
    EXPECT_TRUE(IsRunningWin11());
    EXPECT_TRUE(standin::IsLoaded("combase.so"));
}

TEST(Activation, JoinsTheMultithreadedApartmentOnceWhenTheRuntimeIsNotInitialised) {
    EXPECT_TRUE(IsRunningWin11());
    EXPECT_EQ(STANDIN(StandinMtaUsages)(), 1);
    EXPECT_EQ(STANDIN(StandinRoGetActivationFactoryCalls)(), 2) << "one refusal, one retry";

    EXPECT_EQ(exports::Waveforms::BrushContinuous(), 0x100F);
    EXPECT_EQ(STANDIN(StandinMtaUsages)(), 1);
    EXPECT_EQ(STANDIN(StandinRoGetActivationFactoryCalls)(), 3);
}

TEST(Activation, OnlyTheCachedReferencesOutliveACall) {
    EXPECT_EQ(STANDIN(StandinLiveReferences)(), 0);
    IsRunningWin11();
    EXPECT_EQ(STANDIN(StandinLiveReferences)(), 1);
    STANDIN(StandinSetAgile)(kWaveforms, false);
    exports::Waveforms::BrushContinuous();
    EXPECT_EQ(STANDIN(StandinLiveReferences)(), 1);
    STANDIN(StandinInject)("EraserContinuous", standin::Code(0x80004005u), 1);
    EXPECT_THROW(exports::Waveforms::EraserContinuous(), winrt::hresult_error);
    EXPECT_EQ(STANDIN(StandinLiveReferences)(), 1) << "a failing call kept its statics";
}

TEST(Activation, ANonAgileApiInformationFactoryIsReleasedAfterTheCall) {
    STANDIN(StandinSetAgile)(kApiInformation, false);
    EXPECT_TRUE(IsRunningWin11());
    EXPECT_EQ(STANDIN(StandinLiveReferences)(), 0);
}

struct FallbackCase {
    char const* name;
    char const* serving_module; // nullptr: none yields
    char const* expected_log;
    char const* stays_loaded;   // the module file that must still be loaded afterwards, if any
};

// A case as the test listing shows it: "Windows.Devices yields", or "no module yields".
void PrintTo(FallbackCase const& c, std::ostream* const out) {
    if (c.serving_module) {
        *out << c.serving_module << " yields";
    } else {
        *out << "no module yields";
    }
}

class Fallback : public testing::TestWithParam<FallbackCase> {};

TEST_P(Fallback, TriesEverShorterPrefixesAndKeepsOnlyTheModuleThatYields) {
    FallbackCase const& fallback = GetParam();
    ASSERT_TRUE(IsRunningWin11());
    STANDIN(StandinSetRegistered)(kWaveforms, false);
    if (fallback.serving_module) {
        STANDIN(StandinSetModuleServes)(fallback.serving_module, true);
        EXPECT_EQ(exports::Waveforms::EraserContinuous(), 0x1010);
        EXPECT_EQ(exports::Waveforms::InkContinuous(), 0x100B) << "the cached statics answer the second member";
        EXPECT_EQ(STANDIN(StandinLiveReferences)(), 2);
    } else {
        try {
            exports::Waveforms::EraserContinuous();
            ADD_FAILURE() << "no module yields, yet the call succeeded";
        } catch (winrt::hresult_class_not_registered const& error) {
            EXPECT_EQ(error.code(), standin::Code(0x80040154u)) << "not the first failure";
        }
        // The error information of the first failure is back on the thread, not a module's.
        EXPECT_EQ(standin::ThreadErrorOrigin(), "combase");
        EXPECT_EQ(STANDIN(StandinThreadErrorCode)(), standin::Code(0x80040154u));
        EXPECT_EQ(STANDIN(StandinLiveReferences)(), 1);
    }
    EXPECT_EQ(standin::ModuleLog(), fallback.expected_log);
    for (char const* const file : {"Windows.Devices.Haptics.so", "Windows.Devices.so", "Windows.so"}) {
        bool const expected = fallback.stays_loaded && std::string(file) == fallback.stays_loaded;
        EXPECT_EQ(standin::IsLoaded(file), expected) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modules, Fallback,
    testing::Values(
        FallbackCase{"NoneYields", nullptr,
                     "load:Windows.Devices.Haptics unload:Windows.Devices.Haptics load:Windows.Devices "
                     "unload:Windows.Devices load:Windows unload:Windows",
                     nullptr},
        FallbackCase{"LongestPrefixYields", "Windows.Devices.Haptics", "load:Windows.Devices.Haptics",
                     "Windows.Devices.Haptics.so"},
        FallbackCase{"MiddlePrefixYields", "Windows.Devices",
                     "load:Windows.Devices.Haptics unload:Windows.Devices.Haptics load:Windows.Devices",
                     "Windows.Devices.so"},
        FallbackCase{"ShortestPrefixYields", "Windows",
                     "load:Windows.Devices.Haptics unload:Windows.Devices.Haptics load:Windows.Devices "
                     "unload:Windows.Devices load:Windows",
                     "Windows.so"}),
    [](testing::TestParamInfo<FallbackCase> const& info) { return std::string(info.param.name); });

TEST(Activation, ApiInformationFallsBackToItsOwnPrefixes) {
    STANDIN(StandinSetRegistered)(kApiInformation, false);
    STANDIN(StandinSetModuleServes)("Windows.Foundation", true);
    EXPECT_TRUE(IsRunningWin11());
    EXPECT_EQ(standin::ModuleLog(),
              "load:Windows.Foundation.Metadata unload:Windows.Foundation.Metadata load:Windows.Foundation");
}

TEST(Activation, ConcurrentFallbacksThatAllFailUnloadEveryModule) {
    // The six waveform exports evaluate at once, so six fallbacks load and unload the same modules together;
    // two callers of each, so that each failure is also taken over and fails again.
    ASSERT_TRUE(IsRunningWin11());
    STANDIN(StandinSetRegistered)(kWaveforms, false);
    constexpr int kCallers = 2 * static_cast<int>(std::size(exports::kWaveforms));
    std::barrier start(kCallers);
    std::atomic<int> not_registered{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&, i] {
            start.arrive_and_wait();
            try {
                exports::kWaveforms[i % std::size(exports::kWaveforms)].call();
            } catch (winrt::hresult_class_not_registered const&) {
                ++not_registered;
            }
        });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(not_registered.load(), kCallers);
    for (char const* const file : {"Windows.Devices.Haptics.so", "Windows.Devices.so", "Windows.so"}) {
        EXPECT_FALSE(standin::IsLoaded(file)) << file;
    }
    EXPECT_EQ(STANDIN(StandinLiveReferences)(), 1);
}

TEST(Activation, ASuccessWithoutAnObjectIsNoInterface) {
    ASSERT_TRUE(IsRunningWin11());
    STANDIN(StandinInject)(kWaveforms, 1, 1); // S_FALSE, and no factory
    EXPECT_THROW(exports::Waveforms::BrushContinuous(), winrt::hresult_no_interface);
    EXPECT_EQ(exports::Waveforms::BrushContinuous(), 0x100F);
}

TEST(Activation, NoFailedCallsOutValueIsEverTaken) {
    // combase's activation, every fallback module and combase's GetErrorInfo all fail, leaving garbage.
    ASSERT_TRUE(IsRunningWin11());
    STANDIN(StandinSetGarbageOnFailure)(true);
    STANDIN(StandinInject)(kWaveforms, standin::Code(0x80004005u), 1);
    STANDIN(StandinInject)("GetErrorInfo", standin::Code(0x80004005u), 1);
    EXPECT_THROW(exports::Waveforms::BrushContinuous(), winrt::hresult_error);
    EXPECT_EQ(STANDIN(StandinCalls)("GetErrorInfo"), 1);
    EXPECT_EQ(STANDIN(StandinGarbageTouches)(), 0) << "a failed call's out-value was used as an object";
    EXPECT_EQ(standin::ThreadErrorOrigin(), "") << "nothing was set aside, so nothing is put back";
    EXPECT_EQ(exports::Waveforms::BrushContinuous(), 0x100F);
}

} // namespace
