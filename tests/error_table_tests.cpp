// Every failing HRESULT reaches the host as its exception type, across the module boundary.

#include "standin_client.h"

#include <PlatformHelpers/PlatformHelpers.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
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

using Matcher = bool (*)(std::exception_ptr const&);

struct Kind {
    char const* name;
    Matcher matches;
};

// The types derived from hresult_error: a failure is of exactly one of them, or of none.
constexpr Kind kDerivedKinds[] = {
    {"hresult_access_denied", Is<winrt::hresult_access_denied>},
    {"hresult_wrong_thread", Is<winrt::hresult_wrong_thread>},
    {"hresult_not_implemented", Is<winrt::hresult_not_implemented>},
    {"hresult_invalid_argument", Is<winrt::hresult_invalid_argument>},
    {"hresult_out_of_bounds", Is<winrt::hresult_out_of_bounds>},
    {"hresult_no_interface", Is<winrt::hresult_no_interface>},
    {"hresult_class_not_available", Is<winrt::hresult_class_not_available>},
    {"hresult_class_not_registered", Is<winrt::hresult_class_not_registered>},
    {"hresult_changed_state", Is<winrt::hresult_changed_state>},
    {"hresult_illegal_method_call", Is<winrt::hresult_illegal_method_call>},
    {"hresult_illegal_state_change", Is<winrt::hresult_illegal_state_change>},
    {"hresult_illegal_delegate_assignment", Is<winrt::hresult_illegal_delegate_assignment>},
    {"hresult_canceled", Is<winrt::hresult_canceled>},
};

struct Case {
    std::uint32_t hresult;
    char const* type; // a name from kDerivedKinds, or "hresult_error" for none of them
};

constexpr Case kCases[] = {
    {0x80070005u, "hresult_access_denied"},
    {0x8001010Eu, "hresult_wrong_thread"},
    {0x80004001u, "hresult_not_implemented"},
    {0x80070057u, "hresult_invalid_argument"},
    {0x8000000Bu, "hresult_out_of_bounds"},
    {0x80004002u, "hresult_no_interface"},
    {0x80040111u, "hresult_class_not_available"},
    {0x80040154u, "hresult_class_not_registered"},
    {0x8000000Cu, "hresult_changed_state"},
    {0x8000000Eu, "hresult_illegal_method_call"},
    {0x8000000Du, "hresult_illegal_state_change"},
    {0x80000018u, "hresult_illegal_delegate_assignment"},
    {0x800704C7u, "hresult_canceled"},
    {0x80004005u, "hresult_error"}, // E_FAIL
    {0x8007007Eu, "hresult_error"}, // module not found
    {0x800401F0u, "hresult_error"}, // runtime not initialised
    {0x80000000u, "hresult_error"}, // the most negative code
};

// A case as the test listing shows it: "hresult_wrong_thread 0x8001010E".
void PrintTo(Case const& c, std::ostream* const out) {
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%08X", c.hresult);
    *out << c.type << ' ' << hex;
}

std::exception_ptr FailureOf(std::uint32_t const hresult) {
    STANDIN(StandinInject)(standin::kContractQuery, standin::Code(hresult), 1);
    try {
        Brivel::PlatformHelpers::IsRunningWin11();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

class ErrorTable : public testing::TestWithParam<Case> {};

TEST_P(ErrorTable, ThrowsItsTypeCarryingTheCode) {
    Case const& expected = GetParam();
    std::exception_ptr const failure = FailureOf(expected.hresult);
    ASSERT_TRUE(failure) << "the failure was reported as success";

    for (Kind const& kind : kDerivedKinds) {
        EXPECT_EQ(kind.matches(failure), std::string(kind.name) == expected.type) << kind.name;
    }
    try {
        std::rethrow_exception(failure);
    } catch (winrt::hresult_error const& error) {
        std::int32_t const code = error.code();
        EXPECT_EQ(code, standin::Code(expected.hresult));
        EXPECT_TRUE(error.code() == standin::Code(expected.hresult));
    } catch (...) {
        ADD_FAILURE() << "not an hresult_error";
    }
    EXPECT_FALSE(Is<std::exception>(failure)) << "hresult_error is not a std::exception";

    // Nothing was remembered: the next call asks again and succeeds.
    EXPECT_TRUE(Brivel::PlatformHelpers::IsRunningWin11());
    EXPECT_EQ(STANDIN(StandinCalls)(standin::kContractQuery), 2);
}

std::string CaseName(testing::TestParamInfo<Case> const& info) {
    char hex[16];
    std::snprintf(hex, sizeof(hex), "%08X", info.param.hresult);
    return std::string(info.param.type) + "_" + hex;
}

INSTANTIATE_TEST_SUITE_P(Codes, ErrorTable, testing::ValuesIn(kCases), CaseName);

TEST(ErrorTableOutOfMemory, ThrowsBadAllocWhichIsNoHresultError) {
    std::exception_ptr const failure = FailureOf(0x8007000Eu);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(Is<std::bad_alloc>(failure));
    EXPECT_FALSE(Is<winrt::hresult_error>(failure));
    EXPECT_TRUE(Brivel::PlatformHelpers::IsRunningWin11());
}

TEST(ErrorTableOutOfMemory, ReachesTheHostThroughAWaveformFrame) {
    namespace Waveforms = Brivel::PlatformHelpers::KnownSimpleHapticsControllerWaveformsHelper;
    STANDIN(StandinInject)("BrushContinuous", standin::Code(0x8007000Eu), 1);
    EXPECT_THROW(Waveforms::BrushContinuous(), std::bad_alloc);
    EXPECT_EQ(Waveforms::BrushContinuous(), 0x100F);
    EXPECT_EQ(STANDIN(StandinCalls)("BrushContinuous"), 2);
    EXPECT_EQ(STANDIN(StandinCalls)(standin::kContractQuery), 1) << "IsRunningWin11 was not remembered";
}

} // namespace
