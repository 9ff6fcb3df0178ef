// The six waveform exports on a simulated Windows 11. Shared by every harness (case.h).

#include "case.h"
#include "exports.h"
#include "standin_client.h"

namespace {

namespace windows11 = exports::windows11;
using Brivel::PlatformHelpers::IsRunningWin11;
using standin::kContractQuery;
using standin::kWaveforms;

TEST(Waveforms, EachReadsItsOwnProperty) {
    // Distinct values everywhere, the unread getters included, so that a swapped slot shows.
    std::uint16_t value = 0x2001;
    for (auto const& waveform : exports::kWaveforms) {
        STANDIN(StandinSetWaveform)(waveform.name, value++);
    }
    for (char const* const getter : exports::kUnreadGetters) {
        STANDIN(StandinSetWaveform)(getter, 0x7777);
    }
    // The counter starts again so that both passes give the same sequence: the first entry holds
    // 0x2001, the next 0x2002. The two loops must walk the table in the same order.
    value = 0x2001;
    for (auto const& waveform : exports::kWaveforms) {
        EXPECT_EQ(waveform.call(), value++) << waveform.name;
    }
    // The values alone would not show a getter called twice, or another one called beside the
    // right one; the counts do.
    for (auto const& waveform : exports::kWaveforms) {
        EXPECT_EQ(STANDIN(StandinCalls)(waveform.name), 1) << waveform.name;
    }
    for (char const* const getter : exports::kUnreadGetters) {
        EXPECT_EQ(STANDIN(StandinCalls)(getter), 0) << getter;
    }
}

TEST(Waveforms, AnswerThePlatformsHidUsages) {
    for (auto const& waveform : exports::kWaveforms) {
        EXPECT_EQ(waveform.call(), waveform.windows11_value) << waveform.name;
    }
}

TEST(Waveforms, AnAgileFactoryIsActivatedOnceForAllSix) {
    for (auto const& waveform : exports::kWaveforms) {
        waveform.call();
        // One reference is ApiInformation's, the other the haptics statics'. Counting inside the
        // loop names the member that leaks or drops one.
        EXPECT_EQ(STANDIN(StandinLiveReferences)(), 2) << "after " << waveform.name << ": only the cached statics";
    }
    EXPECT_EQ(STANDIN(StandinCalls)(kWaveforms), 1);
}

TEST(Waveforms, TwoActivationsRacingToTheCacheKeepOneAndReleaseTheOther) {
    ASSERT_TRUE(IsRunningWin11());
    STANDIN(StandinHold)(kWaveforms);
    threads::Thread<std::uint16_t (*)()> brush(exports::Waveforms::BrushContinuous);
    threads::Thread<std::uint16_t (*)()> eraser(exports::Waveforms::EraserContinuous);
    STANDIN(StandinWaitHeld)(kWaveforms, 2); // both are inside the activation, neither has cached
    STANDIN(StandinRelease)(kWaveforms);
    EXPECT_EQ(brush.Join("BrushContinuous"), windows11::kBrushContinuous);
    EXPECT_EQ(eraser.Join("EraserContinuous"), windows11::kEraserContinuous);
    EXPECT_EQ(STANDIN(StandinCalls)(kWaveforms), 2);
    EXPECT_EQ(STANDIN(StandinLiveReferences)(), 2) << "the loser's reference was kept: only the cached ones may be";
    EXPECT_EQ(exports::Waveforms::InkContinuous(), windows11::kInkContinuous);
    EXPECT_EQ(STANDIN(StandinCalls)(kWaveforms), 2) << "the winner's reference was not cached";
}

// A factory that is not agile, by the answer it gives to IAgileObject: it is never cached, so each member
// activates it for its one evaluation and releases it after.
struct NonAgileCase {
    char const* name;
    void (*make)(); // makes the haptics class's factories answer so
};

text::Text Describe(NonAgileCase const& c) {
    return c.name;
}

void RefuseIAgileObject() {
    STANDIN(StandinSetAgile)(kWaveforms, false);
    STANDIN(StandinSetGarbageOnFailure)(true); // left in the refusal's out-value
}

void AnswerIAgileObjectWithoutAnObject() {
    STANDIN(StandinSetAgileWithoutObject)(kWaveforms, true);
}

constexpr NonAgileCase kNonAgile[] = {
    {"RefusesIAgileObject", RefuseIAgileObject},
    {"AnswersIAgileObjectWithoutAnObject", AnswerIAgileObjectWithoutAnObject},
};

TEST_TABLE(Waveforms, NonAgileFactory, IsActivatedOncePerMemberAndNeverCached, NonAgileCase, kNonAgile) {
    ASSERT_TRUE(IsRunningWin11());
    GetParam().make();
    for (auto const& waveform : exports::kWaveforms) {
        EXPECT_EQ(waveform.call(), waveform.windows11_value) << waveform.name;
        EXPECT_EQ(STANDIN(StandinLiveReferences)(), 1) << "after " << waveform.name << ": only ApiInformation's";
    }
    // A second round over the same members: their values are remembered, so the count below stays
    // at 6, one activation for each member, where evaluating again would make it 12.
    for (auto const& waveform : exports::kWaveforms) {
        waveform.call();
    }
    EXPECT_EQ(STANDIN(StandinCalls)(kWaveforms), 6);
    EXPECT_EQ(STANDIN(StandinGarbageTouches)(), 0) << "a refused IAgileObject's out-value was taken as an object";
}

TEST(Waveforms, AZeroFromThePlatformIsRememberedLikeAnyValue) {
    STANDIN(StandinSetWaveform)("InkContinuous", 0);
    EXPECT_EQ(exports::Waveforms::InkContinuous(), 0);
    STANDIN(StandinSetWaveform)("InkContinuous", windows11::kInkContinuous);
    EXPECT_EQ(exports::Waveforms::InkContinuous(), 0);
    EXPECT_EQ(STANDIN(StandinCalls)("InkContinuous"), 1);
}

TEST(Waveforms, AFailingGetterLeavesTheOtherAnswersAlone) {
    ASSERT_TRUE(IsRunningWin11());
    ASSERT_EQ(exports::Waveforms::BrushContinuous(), windows11::kBrushContinuous);
    STANDIN(StandinInject)("EraserContinuous", standin::Code(0x80070005u), 1);
    STANDIN(StandinSetWaveform)("BrushContinuous", 1);

    EXPECT_THROW(exports::Waveforms::EraserContinuous(), winrt::hresult_access_denied);
    EXPECT_EQ(STANDIN(StandinLiveReferences)(), 2);

    EXPECT_EQ(exports::Waveforms::EraserContinuous(), windows11::kEraserContinuous);
    EXPECT_EQ(STANDIN(StandinCalls)("EraserContinuous"), 2);
    EXPECT_EQ(exports::Waveforms::BrushContinuous(), windows11::kBrushContinuous);
    EXPECT_EQ(STANDIN(StandinCalls)("BrushContinuous"), 1);
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 1);
}

TEST(Waveforms, AFailingActivationIsRetriedByTheNextCall) {
    ASSERT_TRUE(IsRunningWin11());
    STANDIN(StandinInject)(kWaveforms, standin::Code(0x80040154u), 1);

    EXPECT_THROW(exports::Waveforms::GalaxyPenContinuous(), winrt::hresult_class_not_registered);
    EXPECT_EQ(STANDIN(StandinLiveReferences)(), 1);

    EXPECT_EQ(exports::Waveforms::GalaxyPenContinuous(), windows11::kGalaxyPenContinuous);
    EXPECT_EQ(STANDIN(StandinCalls)(kWaveforms), 2);
    EXPECT_EQ(STANDIN(StandinCalls)("GalaxyPenContinuous"), 1);
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 1);
}

TEST(Waveforms, AFailingWindows11CheckLeavesBothUnevaluated) {
    STANDIN(StandinInject)(kContractQuery, standin::Code(0x8001010Eu), 1);

    EXPECT_THROW(exports::Waveforms::BrushContinuous(), winrt::hresult_wrong_thread);
    EXPECT_EQ(STANDIN(StandinCalls)(kWaveforms), 0);

    EXPECT_TRUE(IsRunningWin11());
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 2) << "the failed check was remembered";
    EXPECT_EQ(exports::Waveforms::BrushContinuous(), windows11::kBrushContinuous);
    EXPECT_EQ(STANDIN(StandinCalls)("BrushContinuous"), 1);
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 2);
}

} // namespace
