// How the projection reaches the runtime classes: combase found late, the multithreaded apartment joined on
// demand, the fallback to class modules named by the class name cut at a dot, the platform strings it asks
// by, and references given back. On the stand-in's own combase (POSIX), in every harness (case.h).

#include "case.h"
#include "exports.h"
#include "library_copy.h"
#include "standin_client.h"

#include <dlfcn.h>

#include <atomic>

namespace {

namespace windows11 = exports::windows11;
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

    EXPECT_EQ(exports::Waveforms::BrushContinuous(), windows11::kBrushContinuous);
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
    char const* stays_loaded; // the module file that must still be loaded afterwards, if any
};

// A case as the test listing shows it: "Windows.Devices yields", or "no module yields".
text::Text Describe(FallbackCase const& c) {
    return c.serving_module ? text::Text(c.serving_module) + " yields" : text::Text("no module yields");
}

constexpr FallbackCase kFallbacks[] = {
    {"NoneYields", nullptr,
     "load:Windows.Devices.Haptics unload:Windows.Devices.Haptics load:Windows.Devices "
     "unload:Windows.Devices load:Windows unload:Windows",
     nullptr},
    {"LongestPrefixYields", "Windows.Devices.Haptics", "load:Windows.Devices.Haptics", "Windows.Devices.Haptics.so"},
    {"MiddlePrefixYields", "Windows.Devices",
     "load:Windows.Devices.Haptics unload:Windows.Devices.Haptics load:Windows.Devices", "Windows.Devices.so"},
    {"ShortestPrefixYields", "Windows",
     "load:Windows.Devices.Haptics unload:Windows.Devices.Haptics load:Windows.Devices "
     "unload:Windows.Devices load:Windows",
     "Windows.so"},
};

TEST_TABLE(Modules, Fallback, TriesEverShorterPrefixesAndKeepsOnlyTheModuleThatYields, FallbackCase, kFallbacks) {
    FallbackCase const& fallback = GetParam();
    ASSERT_TRUE(IsRunningWin11());
    STANDIN(StandinSetRegistered)(kWaveforms, false);
    if (fallback.serving_module) {
        STANDIN(StandinSetModuleServes)(fallback.serving_module, true);
        EXPECT_EQ(exports::Waveforms::EraserContinuous(), windows11::kEraserContinuous);
        EXPECT_EQ(exports::Waveforms::InkContinuous(), windows11::kInkContinuous)
            << "the cached statics answer the second member";
        EXPECT_EQ(STANDIN(StandinLiveReferences)(), 2);
    } else {
        try {
            exports::Waveforms::EraserContinuous();
            ADD_FAILURE() << "no module yields, yet the call succeeded";
        } catch (winrt::hresult_class_not_registered const& error) {
            EXPECT_EQ(error.code(), standin::Code(0x80040154u)) << "not the first failure";
            // The error information of the first failure went with it, not a module's.
            EXPECT_EQ(standin::MessageOf(error), standin::FailureDescription("combase"));
        }
        EXPECT_EQ(standin::ThreadErrorOrigin(), "");
        EXPECT_EQ(STANDIN(StandinLiveErrorObjects)(), 0);
        EXPECT_EQ(STANDIN(StandinLiveReferences)(), 1);
    }
    EXPECT_EQ(standin::ModuleLog(), fallback.expected_log);
    for (char const* const file : {"Windows.Devices.Haptics.so", "Windows.Devices.so", "Windows.so"}) {
        bool const expected = fallback.stays_loaded && text::Text(file) == fallback.stays_loaded;
        EXPECT_EQ(standin::IsLoaded(file), expected) << file;
    }
    // The module kept loaded is the library's alone: its symbols resolve no one else's.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "DllGetActivationFactory"), nullptr)
        << "a class module the library loaded joined the process's global symbols";
}

TEST(Activation, APrefixWithoutAModuleIsSkippedAndTheShorterOnesAreStillTried) {
    // A fresh instance in a folder that holds combase and Windows.Devices, but no Windows.Devices.Haptics.
    library_copy::Copy const library("platformhelpers-missing-prefix");
    library.AddModule("Windows.Devices.so");
    STANDIN(StandinSetRegistered)(kWaveforms, false);
    STANDIN(StandinSetModuleServes)("Windows.Devices", true);

    library_copy::Instance const instance(library);
    ASSERT_TRUE(instance.loaded()) << instance.error();
    exports::Export const& brush = exports::kWaveforms[0];
    ASSERT_TRUE(instance.Find(brush)) << brush.name;
    try {
        EXPECT_EQ(instance.Call(brush), brush.windows11_value) << brush.name;
    } catch (winrt::hresult_error const& error) {
        ADD_FAILURE() << brush.name
                      << text::Text().Format(" threw 0x%08X: the missing module ended the search",
                                             static_cast<unsigned>(error.code()));
    }
    EXPECT_EQ(standin::ModuleLog(), "load:Windows.Devices");
    EXPECT_TRUE(standin::IsLoaded("Windows.Devices.so"));
    // The copy stays loaded while the case runs, as a host keeps the library: the statics it cached stay
    // reachable through it.
}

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
    constexpr int kCallers = 2 * static_cast<int>(exports::kWaveforms.size());
    threads::Barrier start(kCallers);
    std::atomic<int> not_registered{0};
    struct Caller {
        int i;
        threads::Barrier* start;
        std::atomic<int>* not_registered;
        int operator()() const {
            start->ArriveAndWait();
            try {
                exports::kWaveforms[static_cast<std::size_t>(i) % exports::kWaveforms.size()].call();
            } catch (winrt::hresult_class_not_registered const&) {
                ++*not_registered;
            }
            return 0;
        }
    };
    threads::Thread<Caller> callers[kCallers];
    for (int i = 0; i < kCallers; ++i) {
        callers[i].Start({i, &start, &not_registered});
    }
    for (auto& caller : callers) {
        caller.Join("a caller of a failing fallback");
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
    EXPECT_EQ(exports::Waveforms::BrushContinuous(), windows11::kBrushContinuous);
}

TEST(Activation, ASuccessWithoutAnObjectTakesNothingOfTheThread) {
    // The library decides this failure: error information of something else on the thread ("host") is
    // replaced by fresh origination, or, where combase originates nothing, left where it is.
    ASSERT_TRUE(IsRunningWin11());
    for (bool const originates : {true, false}) {
        SCOPED_TRACE(originates ? "origination works" : "origination does nothing");
        STANDIN(StandinSetOriginationWorks)(originates);
        STANDIN(StandinLeaveErrorInfo)("host", standin::Code(0x80004005u));
        STANDIN(StandinInject)(kWaveforms, 1, 1);
        try {
            exports::Waveforms::BrushContinuous();
            ADD_FAILURE() << "succeeded";
        } catch (winrt::hresult_no_interface const& error) {
            EXPECT_EQ(standin::MessageOf(error), originates ? "RoOriginateLanguageException" : "");
        }
        EXPECT_EQ(standin::ThreadErrorOrigin(), originates ? "" : "host");
        STANDIN(StandinSetThreadErrorInfo)(nullptr);
    }
    EXPECT_EQ(STANDIN(StandinLiveErrorObjects)(), 0);
}

TEST(Activation, AFailureToMakeAPlatformStringIsThrownAndNothingIsAskedWithIt) {
    constexpr auto kInvalidArgument = 0x80070057u;

    // The class name's string: the class is looked for nowhere.
    STANDIN(StandinInject)("WindowsCreateStringReference", standin::Code(kInvalidArgument), 1);
    EXPECT_THROW(IsRunningWin11(), winrt::hresult_invalid_argument);
    EXPECT_EQ(STANDIN(StandinCalls)(kApiInformation), 0);
    EXPECT_EQ(standin::ModuleLog(), "") << "a class was looked for under a name that was never made";

    // The contract name's string, with ApiInformation's statics already cached (the first query failed):
    // the contract is not queried.
    STANDIN(StandinInject)(standin::kContractQuery, standin::Code(0x80004005u), 1);
    EXPECT_THROW(IsRunningWin11(), winrt::hresult_error);
    ASSERT_EQ(STANDIN(StandinCalls)(standin::kContractQuery), 1);
    STANDIN(StandinInject)("WindowsCreateStringReference", standin::Code(kInvalidArgument), 1);
    EXPECT_THROW(IsRunningWin11(), winrt::hresult_invalid_argument);
    EXPECT_EQ(STANDIN(StandinCalls)(standin::kContractQuery), 1) << "the contract was queried under no name";

    // Nothing was remembered.
    EXPECT_TRUE(IsRunningWin11());
    EXPECT_EQ(STANDIN(StandinCalls)(kApiInformation), 1);
}

TEST(Activation, NoFailedCallsOutValueIsEverTaken) {
    // combase's activation, every fallback module and combase's GetErrorInfo all fail, leaving garbage.
    ASSERT_TRUE(IsRunningWin11());
    STANDIN(StandinSetGarbageOnFailure)(true);
    STANDIN(StandinInject)(kWaveforms, standin::Code(0x80004005u), 1);
    STANDIN(StandinInject)("GetErrorInfo", standin::Code(0x80004005u), 1);
    EXPECT_THROW(exports::Waveforms::BrushContinuous(), winrt::hresult_error);
    EXPECT_GE(STANDIN(StandinCalls)("GetErrorInfo"), 1) << "reached, and it failed";
    EXPECT_EQ(STANDIN(StandinGarbageTouches)(), 0) << "a failed call's out-value was used as an object";
    EXPECT_EQ(standin::ThreadErrorOrigin(), "") << "nothing was set aside, so nothing is put back";
    EXPECT_EQ(exports::Waveforms::BrushContinuous(), windows11::kBrushContinuous);
}

} // namespace
