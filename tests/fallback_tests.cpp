// The fallback to class modules named by the class name cut at a dot, where it meets what modules leave behind when
// they fail: garbage in an out-parameter, and error objects of their own on the thread. The same on Linux and under
// Wine: StandinSetRegistered makes a class's activation fail on both (the stand-in's combase, or the
// stand-in's class module behind Wine's), and the modules are the stand-in's fallback modules. Shared by
// every harness (case.h).

#include "case.h"
#include "exports.h"
#include "library_copy.h"
#include "standin_client.h"

#include <cstdint>

namespace {

namespace windows11 = exports::windows11;
using Brivel::PlatformHelpers::IsRunningWin11;
using standin::kApiInformation;
using standin::kWaveforms;

TEST(Fallback, AFailingModulesOutValueIsNeverTaken) {
    ASSERT_TRUE(IsRunningWin11());
    STANDIN(StandinSetRegistered)(kWaveforms, false);
    STANDIN(StandinSetModuleServes)("Windows.Devices.Haptics", false);
    STANDIN(StandinSetGarbageOnFailure)(true);

    EXPECT_THROW(exports::Waveforms::BrushContinuous(), winrt::hresult_class_not_registered);
    EXPECT_EQ(STANDIN(StandinGarbageTouches)(), 0) << "a failed call's out-value was used as an object";
    EXPECT_EQ(STANDIN(StandinLiveReferences)(), 1);
}

struct LeavingModuleCase {
    char const* name;
    char const* class_name;
    char const* module; // the longest prefix, a module beside the host on every platform
    std::uint16_t (*call)();
    char const* first_failure_origin; // whose error information the exception holds
};

text::Text Describe(LeavingModuleCase const& c) {
    return text::Text(c.module) + " fails for " + c.class_name;
}

std::uint16_t CallIsRunningWin11() {
    return IsRunningWin11() ? 1 : 0;
}

constexpr LeavingModuleCase kLeavingModules[] = {
    {"ApiInformation", kApiInformation, "Windows.Foundation.Metadata", CallIsRunningWin11,
     standin::kApiInformationFailureOrigin},
    {"Waveforms", kWaveforms, "Windows.Devices.Haptics", exports::CallInkContinuous, standin::kWaveformsFailureOrigin},
};

TEST_TABLE(Classes, ModuleErrorInfo, IsReleasedBeforeTheModuleIsUnloadedAndTheFirstFailureIsPutBack, LeavingModuleCase,
           kLeavingModules) {
    LeavingModuleCase const& c = GetParam();
    if (text::Text(c.class_name) == kWaveforms) {
        ASSERT_TRUE(IsRunningWin11());
    }
    STANDIN(StandinSetRegistered)(c.class_name, false);
    STANDIN(StandinSetModuleServes)(c.module, false);
    STANDIN(StandinSetModuleLeavesErrorInfo)(c.module, true);

    try {
        c.call();
        ADD_FAILURE() << "no module yields, yet the call succeeded";
    } catch (winrt::hresult_error const& error) {
        // The first failure's error information went with the exception, not the module's.
        EXPECT_EQ(standin::MessageOf(error), standin::FailureDescription(c.first_failure_origin));
    }
    EXPECT_EQ(standin::ThreadErrorOrigin(), "");
    text::Text const log = standin::ModuleLog();
    text::Text const released = text::Text("error-info-released:") + c.module;
    text::Text const unloaded = text::Text("unload:") + c.module;
    ASSERT_NE(log.Find(released.c_str()), text::Text::npos) << log;
    ASSERT_NE(log.Find(unloaded.c_str()), text::Text::npos) << log;
    EXPECT_LT(log.Find(released.c_str()), log.Find(unloaded.c_str()))
        << "the module's error object outlived it: " << log;
    EXPECT_EQ(STANDIN(StandinLiveErrorObjects)(), 0);
}

TEST(Fallback, AModuleWhoseFactoryLacksTheInterfaceIsUnloadedAndShorterPrefixesAreTried) {
    ASSERT_TRUE(IsRunningWin11());
    STANDIN(StandinSetRegistered)(kWaveforms, false);
    STANDIN(StandinSetModuleServes)("Windows.Devices.Haptics", true);
    STANDIN(StandinSetModuleYieldsNoStatics)("Windows.Devices.Haptics", true);
    STANDIN(StandinSetModuleServes)("Windows.Devices", true);
    STANDIN(StandinSetGarbageOnFailure)(true); // what the refused question for the interface leaves

    std::uint16_t brush = 0;
    EXPECT_NO_THROW(brush = exports::Waveforms::BrushContinuous());
    EXPECT_EQ(brush, windows11::kBrushContinuous);
    EXPECT_EQ(STANDIN(StandinGarbageTouches)(), 0) << "the refused interface's out-value was taken as the statics";
    EXPECT_EQ(standin::ModuleLog(), "load:Windows.Devices.Haptics unload:Windows.Devices.Haptics load:Windows.Devices");
    EXPECT_FALSE(standin::IsLoaded(standin::ModuleFile("Windows.Devices.Haptics").c_str()));
    EXPECT_TRUE(standin::IsLoaded(standin::ModuleFile("Windows.Devices").c_str()));
    EXPECT_EQ(STANDIN(StandinLiveReferences)(), 2) << "the factory without the interface was kept";
}

TEST(Fallback, AModuleWhoseFactoryIsNothingIsUnloadedAndShorterPrefixesAreTried) {
    ASSERT_TRUE(IsRunningWin11());
    STANDIN(StandinSetRegistered)(kWaveforms, false);
    STANDIN(StandinSetModuleServes)("Windows.Devices.Haptics", true);
    STANDIN(StandinSetModuleYieldsNothing)("Windows.Devices.Haptics", true); // S_OK, and no factory
    STANDIN(StandinSetModuleServes)("Windows.Devices", true);

    EXPECT_EQ(exports::Waveforms::BrushContinuous(), windows11::kBrushContinuous);
    EXPECT_EQ(standin::ModuleLog(), "load:Windows.Devices.Haptics unload:Windows.Devices.Haptics load:Windows.Devices");
    EXPECT_FALSE(standin::IsLoaded(standin::ModuleFile("Windows.Devices.Haptics").c_str()));
    EXPECT_TRUE(standin::IsLoaded(standin::ModuleFile("Windows.Devices").c_str()));
}

// A DLL that bears a prefix's name but has no DllGetActivationFactory is unloaded, as is every module that
// yields nothing, and the shorter prefixes are still tried. The case asks a fresh copy of the library
// (library_copy.h), which on POSIX finds the modules the row links in beside it; on Windows the copy finds
// those beside the host, whose shortest prefix, Windows.dll, is such a DLL (the row that needs another
// layout is POSIX's alone).
struct WithoutEntryPointCase {
    char const* name;
    char const* without_entry_point; // the prefix whose module has no DllGetActivationFactory
    char const* links[3][2];         // POSIX: the modules beside the copy, {file beside the original, as}
    char const* serving;             // the module that yields the class, or null
    char const* expected_log;
};

text::Text Describe(WithoutEntryPointCase const& c) {
    return text::Text(c.without_entry_point) + " without the entry point, " + (c.serving ? c.serving : "none") +
           " yielding";
}

constexpr WithoutEntryPointCase kWithoutEntryPoint[] = {
    {"AtTheShortestPrefix",
     "Windows",
     {{"Windows.Devices.Haptics.so", nullptr},
      {"Windows.Devices.so", nullptr},
      {"without-factory/Windows.so", nullptr}},
     nullptr,
     "load:Windows.Devices.Haptics unload:Windows.Devices.Haptics load:Windows.Devices unload:Windows.Devices "
     "load:Windows unload:Windows"},
#if !defined(_WIN32)
    {"AtTheLongestPrefix",
     "Windows.Devices.Haptics",
     {{"without-factory/Windows.Devices.Haptics.so", nullptr}, {"Windows.Devices.so", nullptr}, {nullptr, nullptr}},
     "Windows.Devices",
     "load:Windows.Devices.Haptics unload:Windows.Devices.Haptics load:Windows.Devices"},
#endif
};

TEST_TABLE(Prefixes, ModuleWithoutTheEntryPoint, IsUnloadedAndShorterPrefixesAreTried, WithoutEntryPointCase,
           kWithoutEntryPoint) {
    WithoutEntryPointCase const& c = GetParam();
    library_copy::Copy const copy("platformhelpers-without-entry-point");
    ASSERT_TRUE(copy.made());
    for (auto const& link : c.links) {
        if (link[0]) {
            copy.AddModule(link[0], link[1]);
        }
    }
    STANDIN(StandinSetRegistered)(kWaveforms, false);
    char const* const longer_prefixes[] = {"Windows.Devices.Haptics", "Windows.Devices"};
    for (char const* const module : longer_prefixes) {
        STANDIN(StandinSetModuleServes)(module, c.serving && text::Text(module) == c.serving);
    }
    ASSERT_FALSE(standin::IsLoaded(copy.Module(c.without_entry_point).c_str()));

    library_copy::Instance const instance(copy);
    ASSERT_TRUE(instance.loaded()) << instance.error();
    exports::Export const& brush = exports::kWaveforms[0];
    ASSERT_TRUE(instance.Find(brush)) << brush.name;
    if (c.serving) {
        try {
            EXPECT_EQ(instance.Call(brush), brush.windows11_value);
        } catch (winrt::hresult_error const& error) {
            ADD_FAILURE() << text::Text().Format("threw 0x%08X: the module without the entry point ended the search",
                                                 static_cast<unsigned>(error.code()));
        }
        EXPECT_TRUE(standin::IsLoaded(copy.Module(c.serving).c_str())) << c.serving;
    } else {
        EXPECT_THROW(instance.Call(brush), winrt::hresult_class_not_registered);
    }
    EXPECT_EQ(standin::ModuleLog(), c.expected_log);
    EXPECT_FALSE(standin::IsLoaded(copy.Module(c.without_entry_point).c_str())) << "it was kept loaded";
    // The copy stays loaded while the object lives, as a host keeps the library: the statics it cached stay
    // reachable through it.
}

} // namespace
