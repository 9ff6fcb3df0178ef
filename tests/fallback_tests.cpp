// The fallback to class modules named by the class name cut at a dot, where it meets what modules leave behind when they fail:
// garbage in an out-parameter, and error objects of their own on the thread. The same on Linux and under
// Wine: StandinSetRegistered makes a class's activation fail on both (the stand-in's combase, or the
// stand-in's class module behind Wine's), and the modules are the stand-in's fallback modules. Shared by
// every harness (case.h).

#include "case.h"
#include "exports.h"
#include "standin_client.h"

#include <cstdint>

namespace {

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
    char const* module;             // the longest prefix, a module beside the host on every platform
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
    {"Waveforms", kWaveforms, "Windows.Devices.Haptics", exports::CallInkContinuous,
     standin::kWaveformsFailureOrigin},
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
    EXPECT_LT(log.Find(released.c_str()), log.Find(unloaded.c_str())) << "the module's error object outlived it: " << log;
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
    EXPECT_EQ(brush, 0x100F);
    EXPECT_EQ(STANDIN(StandinGarbageTouches)(), 0) << "the refused interface's out-value was taken as the statics";
    EXPECT_EQ(standin::ModuleLog(),
              "load:Windows.Devices.Haptics unload:Windows.Devices.Haptics load:Windows.Devices");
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

    EXPECT_EQ(exports::Waveforms::BrushContinuous(), 0x100F);
    EXPECT_EQ(standin::ModuleLog(),
              "load:Windows.Devices.Haptics unload:Windows.Devices.Haptics load:Windows.Devices");
    EXPECT_FALSE(standin::IsLoaded(standin::ModuleFile("Windows.Devices.Haptics").c_str()));
    EXPECT_TRUE(standin::IsLoaded(standin::ModuleFile("Windows.Devices").c_str()));
}

} // namespace
