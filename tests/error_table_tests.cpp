// Every failing HRESULT reaches the host as its exception type, across the module boundary, through both
// nested call frames (BrushContinuous, and IsRunningWin11 inside it) and directly, and nothing is remembered.

#include "exports.h"
#include "failure_rows.h"
#include "standin_client.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <new>
#include <ostream>
#include <string>

namespace {

template <typename Exception>
bool Is(std::exception_ptr const& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (Exception const&) {
        return true;
    } catch (...) {
        return false;
    }
}

struct Kind {
    char const* name;
    bool (*matches)(std::exception_ptr const&);
};

// The types derived from hresult_error: a failure is of exactly one of them, or of none.
constexpr Kind kDerivedKinds[] = {
#define PLATFORMHELPERS_TEST_KIND(type) {#type, Is<winrt::type>},
    PLATFORMHELPERS_TEST_ERROR_TYPES(PLATFORMHELPERS_TEST_KIND)
#undef PLATFORMHELPERS_TEST_KIND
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
void PrintTo(Case const& c, std::ostream* const out) {
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%08X", c.hresult);
    *out << c.type << ' ' << hex;
}

// What the next call of `call` throws when the contract query fails with `hresult`.
std::exception_ptr FailureOf(std::uint16_t (*const call)(), std::uint32_t const hresult) {
    STANDIN(StandinInject)(standin::kContractQuery, standin::Code(hresult), 1);
    try {
        call();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

void ExpectOfItsType(std::exception_ptr const& failure, Case const& expected, char const* const call) {
    ASSERT_TRUE(failure) << call << ": the failure was reported as success";
    for (Kind const& kind : kDerivedKinds) {
        EXPECT_EQ(kind.matches(failure), std::string(kind.name) == expected.type) << call << ": " << kind.name;
    }
    if (std::string(expected.type) == "bad_alloc") {
        EXPECT_TRUE(Is<std::bad_alloc>(failure)) << call;
        EXPECT_FALSE(Is<winrt::hresult_error>(failure)) << call << ": out of memory is no hresult_error";
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (winrt::hresult_error const& error) {
        EXPECT_EQ(error.code(), standin::Code(expected.hresult)) << call;
        EXPECT_EQ(standin::MessageOf(error), standin::FailureDescription(standin::kContractQuery)) << call;
    } catch (...) {
        ADD_FAILURE() << call << ": not an hresult_error";
    }
    EXPECT_FALSE(Is<std::exception>(failure)) << call << ": hresult_error is not a std::exception";
}

class ErrorTable : public testing::TestWithParam<Case> {};

TEST_P(ErrorTable, ThrowsItsTypeThroughBothFramesAndTheNextCallAsksAgain) {
    Case const& expected = GetParam();
    ExpectOfItsType(FailureOf(exports::CallBrushContinuous, expected.hresult), expected, "BrushContinuous");
    ExpectOfItsType(FailureOf(exports::CallIsRunningWin11, expected.hresult), expected, "IsRunningWin11");

    // Nothing was remembered: both ask again, and now succeed.
    EXPECT_TRUE(Brivel::PlatformHelpers::IsRunningWin11());
    EXPECT_EQ(exports::Waveforms::BrushContinuous(), 0x100F);
    EXPECT_EQ(STANDIN(StandinCalls)(standin::kContractQuery), 3);
}

std::string CaseName(testing::TestParamInfo<Case> const& info) {
    char hex[16];
    std::snprintf(hex, sizeof(hex), "%08X", info.param.hresult);
    return std::string(info.param.type) + "_" + hex;
}

INSTANTIATE_TEST_SUITE_P(Codes, ErrorTable, testing::ValuesIn(kCases), CaseName);

TEST(ErrorTableOutOfMemory, ReachesTheHostFromAGetter) {
    STANDIN(StandinInject)("BrushContinuous", standin::Code(0x8007000Eu), 1);
    EXPECT_THROW(exports::Waveforms::BrushContinuous(), std::bad_alloc);
    EXPECT_EQ(exports::Waveforms::BrushContinuous(), 0x100F);
    EXPECT_EQ(STANDIN(StandinCalls)("BrushContinuous"), 2);
    EXPECT_EQ(STANDIN(StandinCalls)(standin::kContractQuery), 1) << "IsRunningWin11 was not remembered";
}

// Only a negative code is a failure: a platform call that answers with a success code other than S_OK
// (S_FALSE, or 2) has answered, and its answer is remembered.
class SuccessCode : public testing::TestWithParam<std::int32_t> {};

TEST_P(SuccessCode, IsAnAnswerNotAFailure) {
    exports::Export const& waveform = exports::kWaveforms[0];
    STANDIN(StandinInject)(standin::kContractQuery, GetParam(), 1);
    STANDIN(StandinInject)(waveform.site, GetParam(), 1);
    ASSERT_NO_THROW(EXPECT_EQ(waveform.call(), waveform.windows11_value));
    EXPECT_TRUE(Brivel::PlatformHelpers::IsRunningWin11());
    EXPECT_EQ(waveform.call(), waveform.windows11_value);
    EXPECT_EQ(STANDIN(StandinCalls)(standin::kContractQuery), 1);
    EXPECT_EQ(STANDIN(StandinCalls)(waveform.site), 1);
}

INSTANTIATE_TEST_SUITE_P(Codes, SuccessCode, testing::Values(1, 2),
                         [](testing::TestParamInfo<std::int32_t> const& info) {
                             return info.param == 1 ? std::string("S_FALSE") : "Success" + std::to_string(info.param);
                         });

} // namespace
