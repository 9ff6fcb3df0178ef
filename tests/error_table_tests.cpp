// Every failing HRESULT reaches the host as its exception type, across the module boundary, through both
// nested call frames (BrushContinuous, and IsRunningWin11 inside it) and directly, and nothing is remembered.
// Shared by every harness (case.h).

#include "case.h"
#include "exports.h"
#include "failure_rows.h"
#include "standin_client.h"

#include <exception>
#include <new>

namespace {

namespace windows11 = exports::windows11;
// Whether the exception being handled is caught as `Exception`; only inside a handler.
template <typename Exception>
bool Is() {
    try {
        throw;
    } catch (Exception const&) {
        return true;
    } catch (...) {
        return false;
    }
}

struct Kind {
    char const* name;
    bool (*matches)();
};

// The types derived from hresult_error: a failure is of exactly one of them, or of none.
constexpr Kind kDerivedKinds[] = {
#define PLATFORMHELPERS_TEST_KIND(hresult, type) {#type, Is<winrt::type>},
    PLATFORMHELPERS_TEST_ERROR_TYPES(PLATFORMHELPERS_TEST_KIND)
#undef PLATFORMHELPERS_TEST_KIND
};

constexpr std::size_t kDerivedKindCount = sizeof(kDerivedKinds) / sizeof(kDerivedKinds[0]);

// What a host's handlers saw of a failure: which of them catch it, and what it says.
struct Caught {
    bool thrown = false;
    bool derived[kDerivedKindCount] = {}; // by each of kDerivedKinds
    bool hresult_error = false;
    bool bad_alloc = false;
    bool std_exception = false;
    std::int32_t code = 0; // of an hresult_error
    text::Text message;    // of an hresult_error
    text::Text what;       // of a std::exception
};

struct Case {
    std::uint32_t hresult;
    char const* type; // a name from kDerivedKinds, "hresult_error" for none of them, or "bad_alloc"
};

constexpr Case kCases[] = {
#define PLATFORMHELPERS_TEST_CASE(hresult, type) {hresult, #type},
    PLATFORMHELPERS_TEST_FAILURE_ROWS(PLATFORMHELPERS_TEST_CASE)
#undef PLATFORMHELPERS_TEST_CASE
};

// A case as the test listing shows it: "hresult_wrong_thread 0x8001010E".
text::Text Describe(Case const& c) {
    return text::Text().Format("%s 0x%08X", c.type, static_cast<unsigned>(c.hresult));
}

// Its name: "hresult_wrong_thread_8001010E".
text::Text NameOf(Case const& c) {
    return text::Text().Format("%s_%08X", c.type, static_cast<unsigned>(c.hresult));
}

// What the next call of `call` throws when the contract query fails with `hresult`.
Caught FailureOf(std::uint16_t (*const call)(), std::uint32_t const hresult) {
    STANDIN(StandinInject)(standin::kContractQuery, standin::Code(hresult), 1);
    Caught caught;
    try {
        call();
    } catch (...) {
        caught.thrown = true;
        for (std::size_t i = 0; i < kDerivedKindCount; ++i) {
            caught.derived[i] = kDerivedKinds[i].matches();
        }
        caught.hresult_error = Is<winrt::hresult_error>();
        caught.bad_alloc = Is<std::bad_alloc>();
        caught.std_exception = Is<std::exception>();
        try {
            throw;
        } catch (winrt::hresult_error const& error) {
            caught.code = error.code();
            caught.message = standin::MessageOf(error);
        } catch (std::exception const& error) {
            caught.what = error.what();
        } catch (...) {
        }
    }
    return caught;
}

void ExpectOfItsType(Caught const& failure, Case const& expected, char const* const call) {
    ASSERT_TRUE(failure.thrown) << call << ": the failure was reported as success";
    for (std::size_t i = 0; i < kDerivedKindCount; ++i) {
        EXPECT_EQ(failure.derived[i], text::Text(kDerivedKinds[i].name) == expected.type)
            << call << ": " << kDerivedKinds[i].name;
    }
    if (text::Text(expected.type) == "bad_alloc") {
        EXPECT_TRUE(failure.bad_alloc) << call;
        EXPECT_FALSE(failure.hresult_error) << call << ": out of memory is no hresult_error";
        EXPECT_EQ(failure.what, kBadAllocWhat) << call << ": not the host's own std::bad_alloc";
        return;
    }
    EXPECT_TRUE(failure.hresult_error) << call << ": not an hresult_error";
    EXPECT_EQ(failure.code, standin::Code(expected.hresult)) << call;
    EXPECT_EQ(failure.message, standin::FailureDescription(standin::kContractQuery)) << call;
    EXPECT_FALSE(failure.std_exception) << call << ": hresult_error is not a std::exception";
}

TEST_TABLE(Codes, ErrorTable, ThrowsItsTypeThroughBothFramesAndTheNextCallAsksAgain, Case, kCases) {
    Case const& expected = GetParam();
    ExpectOfItsType(FailureOf(exports::CallBrushContinuous, expected.hresult), expected, "BrushContinuous");
    ExpectOfItsType(FailureOf(exports::CallIsRunningWin11, expected.hresult), expected, "IsRunningWin11");

    // Nothing was remembered: both ask again, and now succeed.
    EXPECT_TRUE(Brivel::PlatformHelpers::IsRunningWin11());
    EXPECT_EQ(exports::Waveforms::BrushContinuous(), windows11::kBrushContinuous);
    EXPECT_EQ(STANDIN(StandinCalls)(standin::kContractQuery), 3);
}

TEST(ErrorTableOutOfMemory, ReachesTheHostFromAGetter) {
    STANDIN(StandinInject)("BrushContinuous", standin::Code(0x8007000Eu), 1);
    EXPECT_THROW(exports::Waveforms::BrushContinuous(), std::bad_alloc);
    EXPECT_EQ(exports::Waveforms::BrushContinuous(), windows11::kBrushContinuous);
    EXPECT_EQ(STANDIN(StandinCalls)("BrushContinuous"), 2);
    EXPECT_EQ(STANDIN(StandinCalls)(standin::kContractQuery), 1) << "IsRunningWin11 was not remembered";
}

// Only a negative code is a failure: a platform call that answers with a success code other than S_OK
// (S_FALSE, or 2) has answered, and its answer is remembered.
struct SuccessCodeCase {
    char const* name;
    std::int32_t code;
};

text::Text Describe(SuccessCodeCase const& c) {
    return text::Text().Format("%d", static_cast<int>(c.code));
}

constexpr SuccessCodeCase kSuccessCodes[] = {{"S_FALSE", 1}, {"Success2", 2}};

TEST_TABLE(Codes, SuccessCode, IsAnAnswerNotAFailure, SuccessCodeCase, kSuccessCodes) {
    exports::Export const& waveform = exports::kWaveforms[0];
    STANDIN(StandinInject)(standin::kContractQuery, GetParam().code, 1);
    STANDIN(StandinInject)(waveform.site, GetParam().code, 1);
    ASSERT_NO_THROW(EXPECT_EQ(waveform.call(), waveform.windows11_value));
    EXPECT_TRUE(Brivel::PlatformHelpers::IsRunningWin11());
    EXPECT_EQ(waveform.call(), waveform.windows11_value);
    EXPECT_EQ(STANDIN(StandinCalls)(standin::kContractQuery), 1);
    EXPECT_EQ(STANDIN(StandinCalls)(waveform.site), 1);
}

} // namespace
