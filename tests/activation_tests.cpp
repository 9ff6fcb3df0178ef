// How the projection reaches the runtime classes: combase found late, the multithreaded apartment joined on
// demand, the fallback to class modules named by the class name cut at a dot, the platform strings it asks
// by, and references given back.

#include "exports.h"
#include "library_copy.h"
#include "standin_client.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <barrier>
#include <ostream>
#include <string>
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
            // The error information of the first failure went with it, not a module's.
            EXPECT_EQ(standin::MessageOf(error), standin::FailureDescription("combase"));
        }
        EXPECT_EQ(standin::ThreadErrorOrigin(), "");
        EXPECT_EQ(STANDIN(StandinLiveErrorObjects)(), 0);
        EXPECT_EQ(STANDIN(StandinLiveReferences)(), 1);
    }
    EXPECT_EQ(standin::ModuleLog(), fallback.expected_log);
    for (char const* const file : {"Windows.Devices.Haptics.so", "Windows.Devices.so", "Windows.so"}) {
        bool const expected = fallback.stays_loaded && std::string(file) == fallback.stays_loaded;
        EXPECT_EQ(standin::IsLoaded(file), expected) << file;
    }
    // The module kept loaded is the library's alone: its symbols resolve no one else's.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "DllGetActivationFactory"), nullptr)
        << "a class module the library loaded joined the process's global symbols";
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

TEST(Activation, APrefixWithoutAModuleIsSkippedAndTheShorterOnesAreStillTried) {
    // A fresh instance in a folder that holds combase and Windows.Devices, but no Windows.Devices.Haptics.
    LibraryCopy const library(PLATFORMHELPERS_LIBRARY, "platformhelpers-missing-prefix");
    library.AddModule("Windows.Devices.so");
    STANDIN(StandinSetRegistered)(kWaveforms, false);
    STANDIN(StandinSetModuleServes)("Windows.Devices", true);

    void* const instance = dlopen(library.file().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(instance) << dlerror();
    exports::Export const& brush = exports::kWaveforms[0];
    auto* const call = reinterpret_cast<std::uint16_t (*)()>(dlsym(instance, brush.itanium_name));
    ASSERT_TRUE(call) << brush.name;
    try {
        EXPECT_EQ(call(), brush.windows11_value) << brush.name;
    } catch (winrt::hresult_error const& error) {
        ADD_FAILURE() << brush.name << " threw 0x" << std::hex << static_cast<std::uint32_t>(error.code())
                      << ": the missing module ended the search";
    }
    EXPECT_EQ(standin::ModuleLog(), "load:Windows.Devices");
    EXPECT_TRUE(standin::IsLoaded("Windows.Devices.so"));
    // The copy stays loaded, as a host keeps the library: the statics it cached stay reachable through it.
}

TEST(Activation, AModuleWithoutTheEntryPointIsUnloadedAndShorterPrefixesAreTried) {
    // A fresh instance whose longest prefix is a module without DllGetActivationFactory.
    LibraryCopy const library(PLATFORMHELPERS_LIBRARY, "platformhelpers-without-entry-point");
    library.AddModule("without-factory/Windows.Devices.Haptics.so");
    library.AddModule("Windows.Devices.so");
    STANDIN(StandinSetRegistered)(kWaveforms, false);
    STANDIN(StandinSetModuleServes)("Windows.Devices", true);

    void* const instance = dlopen(library.file().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(instance) << dlerror();
    exports::Export const& brush = exports::kWaveforms[0];
    auto* const call = reinterpret_cast<std::uint16_t (*)()>(dlsym(instance, brush.itanium_name));
    ASSERT_TRUE(call) << brush.name;
    EXPECT_EQ(call(), brush.windows11_value);
    EXPECT_EQ(standin::ModuleLog(),
              "load:Windows.Devices.Haptics unload:Windows.Devices.Haptics load:Windows.Devices");
    EXPECT_FALSE(standin::IsLoaded((library.folder() / "Windows.Devices.Haptics.so").c_str()));
    EXPECT_TRUE(standin::IsLoaded("Windows.Devices.so"));
}

// Unloading runs nothing of the library's own: an instance that is loaded, asked everything, unloaded and
// loaded again asks the platform again, while the statics the first instance cached and its MTA usage stay
// held (nothing is released at unload).
TEST(Activation, AnInstanceUnloadedAndLoadedAgainAsksAgainAndReleasesNothing) {
    // The stand-in is loaded from beside the original first, so that the leak checkers at exit still find the
    // file behind the factories the unloaded instance keeps (their suppressions name the stand-in's code).
    ASSERT_EQ(STANDIN(StandinLiveReferences)(), 0);
    LibraryCopy const library(PLATFORMHELPERS_LIBRARY, "platformhelpers-reloaded");
    auto const ask_everything = [&] {
        void* const instance = dlopen(library.file().c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_TRUE(instance) << dlerror();
        if (!instance) {
            return;
        }
        for (exports::Export const& entry : exports::kExports) {
            auto* const call = dlsym(instance, entry.itanium_name);
            EXPECT_TRUE(call) << entry.name;
            if (entry.name == exports::kIsRunningWin11.name) {
                EXPECT_TRUE(reinterpret_cast<bool (*)()>(call)());
            } else {
                EXPECT_EQ(reinterpret_cast<std::uint16_t (*)()>(call)(), entry.windows11_value) << entry.name;
            }
        }
        EXPECT_EQ(dlclose(instance), 0);
        EXPECT_EQ(dlopen(library.file().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the instance stayed loaded";
    };
    ask_everything();
    EXPECT_EQ(STANDIN(StandinLiveReferences)(), 2) << "the unloaded instance released its statics";
    ask_everything();
    EXPECT_EQ(STANDIN(StandinCalls)(kApiInformation), 2);
    EXPECT_EQ(STANDIN(StandinCalls)(kWaveforms), 2);
    EXPECT_EQ(STANDIN(StandinLiveReferences)(), 4) << "both instances' statics, each class's";
    // The first instance joined the MTA, which nothing of the library leaves (the stand-in has no way out of
    // it); the second found it joined.
    EXPECT_EQ(STANDIN(StandinMtaUsages)(), 1);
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
    EXPECT_EQ(exports::Waveforms::BrushContinuous(), 0x100F);
}

} // namespace
