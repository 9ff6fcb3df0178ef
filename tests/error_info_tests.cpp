// The error information an exception carries, as the platform's projection takes it: the platform's own
// description of a failure goes with the exception and off the thread; legacy error information is
// originated afresh with its description; a failure the library decides itself never takes what the thread
// holds; out of memory touches nothing; every reference taken is given back. The same on Linux and under
// Wine, but where Wine's combase originates nothing. Shared by every harness (case.h).

#include "case.h"
#include "exports.h"
#include "message_rows.h"
#include "standin_client.h"

#include <new>
#include <utility>

namespace {

using Brivel::PlatformHelpers::IsRunningWin11;
using standin::kContractQuery;

// What the message() of the hresult_error that `call` throws says; the exception is gone once this returns.
template <typename Call>
text::Text MessageOfFailure(Call const& call) {
    try {
        call();
    } catch (winrt::hresult_error const& error) {
        return standin::MessageOf(error);
    } catch (...) {
        return "(not an hresult_error)";
    }
    return "(nothing thrown)";
}

TEST(ErrorInfo, ThePlatformsDescriptionGoesWithTheExceptionAndOffTheThread) {
    STANDIN(StandinInject)(kContractQuery, standin::Code(0x80070005u), 1);
    try {
        IsRunningWin11();
        FAIL() << "nothing thrown";
    } catch (winrt::hresult_error const& error) {
        EXPECT_EQ(standin::MessageOf(error), "IsApiContractPresent failed (restricted)");
        EXPECT_EQ(standin::ThreadErrorOrigin(), "") << "the error information was left on the thread too";
        EXPECT_EQ(STANDIN(StandinLiveErrorObjects)(), 1);
        EXPECT_EQ(STANDIN(StandinPropagationContexts)(), 1) << "not told that an exception carries it on";
    }
    EXPECT_EQ(STANDIN(StandinLiveErrorObjects)(), 0) << "the exception kept its reference";
}

TEST(ErrorInfo, CopiesShareTheErrorInformationAndEachGivesItsReferenceBack) {
    STANDIN(StandinInject)(kContractQuery, standin::Code(0x80070005u), 1);
    try {
        IsRunningWin11();
        FAIL() << "nothing thrown";
    } catch (winrt::hresult_error const& error) {
        winrt::hresult_error copy = error;
        winrt::hresult_error assigned;
        assigned = copy;
        winrt::hresult_error& same = assigned;
        assigned = same; // to itself, too
        winrt::hresult_error const moved = std::move(copy);
        winrt::hresult_error const* const all[] = {&error, &assigned, &moved};
        for (winrt::hresult_error const* const each : all) {
            EXPECT_EQ(each->code(), standin::Code(0x80070005u));
            EXPECT_EQ(standin::MessageOf(*each), "IsApiContractPresent failed (restricted)");
        }
        EXPECT_EQ(copy.code(), standin::Code(0x80070005u));
        EXPECT_NE(standin::MessageOf(copy), "IsApiContractPresent failed (restricted)") << "moved from, yet it kept it";
        EXPECT_EQ(STANDIN(StandinLiveErrorObjects)(), 1);
    }
    EXPECT_EQ(STANDIN(StandinLiveErrorObjects)(), 0);
}

TEST(ErrorInfo, ADescriptionOfAnotherCodeGivesWayToTheSystemsText) {
    STANDIN(StandinSetDescribedCode)(kContractQuery, standin::Code(0x80004005u));
    STANDIN(StandinInject)(kContractQuery, standin::Code(0x80070005u), 1);
    text::Text const message = MessageOfFailure(IsRunningWin11);
    EXPECT_NE(message, "IsApiContractPresent failed (restricted)");
#if defined(_WIN32)
    EXPECT_FALSE(message.empty()) << "the system has a text for access denied";
#else
    EXPECT_EQ(message, "") << "no system has a text for it here";
#endif
    EXPECT_EQ(STANDIN(StandinLiveErrorObjects)(), 0);
}

// 0x8000000E: a code the system has no text for, on Wine too, so an empty message() means no error
// information of its own.
constexpr std::uint32_t kIllegalMethodCall = 0x8000000Eu;

// Every platform string an exception's error information hands out is freed: the debugger's reference the
// exception takes when it is thrown (freed with it), and the three texts each message() asks for; copies and
// moves take no string of their own. Under Wine the stand-in sees which strings were freed; on Linux the leak
// checkers do.
TEST(ErrorInfo, EveryStringThePlatformHandsOutIsFreed) {
    StandinErrorObject const object{kStandinRestrictedFace | kStandinPropagationFace,
                                    0,
                                    0,
                                    0,
                                    0,
                                    MESSAGE_TEXT(u"the plain one"),
                                    MESSAGE_TEXT(u"the restricted one"),
                                    MESSAGE_TEXT(u"S-1-15-3-1"),
                                    MESSAGE_TEXT(u"the debugger's reference")};
    STANDIN(StandinSetErrorObject)(kContractQuery, &object);
    STANDIN(StandinInject)(kContractQuery, standin::Code(kIllegalMethodCall), 1);
    try {
        IsRunningWin11();
        FAIL() << "nothing thrown";
    } catch (winrt::hresult_error const& error) {
        EXPECT_EQ(STANDIN(StandinStringsHandedOut)(), 1) << "the debugger's reference, taken once";
        winrt::hresult_error copy = error;
        winrt::hresult_error const moved = std::move(copy);
        EXPECT_EQ(standin::MessageOf(error), "the restricted one");
        EXPECT_EQ(standin::MessageOf(moved), "the restricted one");
        EXPECT_EQ(STANDIN(StandinStringsHandedOut)(), 7);
    }
    int const not_freed = STANDIN(StandinStringsNotFreed)();
    if (not_freed >= 0) {
        EXPECT_EQ(not_freed, 0) << "a string the platform handed out was never freed";
    }
    EXPECT_EQ(STANDIN(StandinLiveErrorObjects)(), 0);
}

// The description of legacy error information, which the library reads to originate the failure afresh, is
// freed too.
TEST(ErrorInfo, TheLegacyDescriptionIsFreed) {
    STANDIN(StandinSetLegacyErrorInfo)(kContractQuery, true);
    STANDIN(StandinInject)(kContractQuery, standin::Code(kIllegalMethodCall), 1);
    EXPECT_THROW(IsRunningWin11(), winrt::hresult_illegal_method_call);
    EXPECT_GE(STANDIN(StandinStringsHandedOut)(), 1);
    int const not_freed = STANDIN(StandinStringsNotFreed)();
    if (not_freed >= 0) {
        EXPECT_EQ(not_freed, 0) << "the legacy description was never freed";
    }
    EXPECT_EQ(STANDIN(StandinLiveErrorObjects)(), 0);
}

TEST(ErrorInfo, LegacyErrorInformationIsOriginatedAfreshWithItsDescription) {
    STANDIN(StandinSetLegacyErrorInfo)(kContractQuery, true);
    STANDIN(StandinInject)(kContractQuery, standin::Code(kIllegalMethodCall), 1);
    text::Text const message = MessageOfFailure(IsRunningWin11);
    if (standin::kOriginates) {
        // Its description, trailing line break cut, on error information that origination made.
        EXPECT_EQ(message, "IsApiContractPresent failed (legacy)");
        EXPECT_EQ(STANDIN(StandinCalls)("RoOriginateLanguageException"), 1);
    } else {
        EXPECT_EQ(message, "") << "Wine originates nothing, so the exception holds nothing";
    }
    EXPECT_EQ(standin::ThreadErrorOrigin(), "");
    EXPECT_EQ(STANDIN(StandinLiveErrorObjects)(), 0);
}

TEST(ErrorInfo, OutOfMemoryLeavesTheThreadAlone) {
    ASSERT_TRUE(IsRunningWin11());
    STANDIN(StandinInject)("BrushContinuous", standin::Code(0x8007000Eu), 1);
    EXPECT_THROW(exports::Waveforms::BrushContinuous(), std::bad_alloc);
    EXPECT_EQ(standin::ThreadErrorOrigin(), "BrushContinuous");
    EXPECT_EQ(STANDIN(StandinPropagationContexts)(), 0);
}

// A call back into IsRunningWin11 from inside its own evaluation is refused by the library itself, while the
// thread holds error information of something else ("host", left by the callback just before).
struct Refused {
    bool thrown = false;
    bool illegal_method_call = false; // it was refused with hresult_illegal_method_call
    text::Text message;
} g_refused;

void LeaveUnrelatedThenCallBack(void*) {
    STANDIN(StandinLeaveErrorInfo)("host", standin::Code(0x80004005u));
    try {
        IsRunningWin11();
    } catch (winrt::hresult_illegal_method_call const& error) {
        g_refused.thrown = true;
        g_refused.illegal_method_call = true;
        g_refused.message = standin::MessageOf(error);
    } catch (...) {
        g_refused.thrown = true;
    }
}

struct OwnFailureCase {
    char const* name;
    bool originates;
};

text::Text Describe(OwnFailureCase const& c) {
    return c.name;
}

constexpr OwnFailureCase kOwnFailures[] = {{"Originated", true}, {"NotOriginated", false}};

TEST_TABLE(Origination, OwnFailure, NeverTakesWhatTheThreadHolds, OwnFailureCase, kOwnFailures) {
    bool const originates = GetParam().originates;
    if (originates && !standin::kOriginates) {
        GTEST_SKIP() << "Wine's combase originates nothing";
    }
    STANDIN(StandinSetOriginationWorks)(originates);
    STANDIN(StandinOnCall)(kContractQuery, LeaveUnrelatedThenCallBack, nullptr);
    EXPECT_TRUE(IsRunningWin11());
    STANDIN(StandinOnCall)(kContractQuery, nullptr, nullptr);

    ASSERT_TRUE(g_refused.thrown) << "the call back was not refused";
    EXPECT_TRUE(g_refused.illegal_method_call) << "not refused with hresult_illegal_method_call";
    if (originates) {
        // Originated afresh, as the projection does for a bare code; the unrelated object was replaced.
        EXPECT_EQ(g_refused.message, "RoOriginateLanguageException");
        EXPECT_EQ(standin::ThreadErrorOrigin(), "");
    } else {
        EXPECT_EQ(g_refused.message, "") << "the exception took the unrelated error information";
        EXPECT_EQ(standin::ThreadErrorOrigin(), "host") << "the thread was not left alone";
    }
    STANDIN(StandinSetThreadErrorInfo)(nullptr);
    EXPECT_EQ(STANDIN(StandinLiveErrorObjects)(), 0);
}

} // namespace

// Each error object of the table, through the library's own declaration of the types (message_rows.h).
namespace message_rows {

TEST_TABLE(ErrorObjects, Message, AnswersAsThePlatformsProjection, Row, kRows) {
    Check(GetParam());
}

} // namespace message_rows
