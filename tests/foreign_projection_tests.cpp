// A host built with the platform's own projection: its <winrt/base.h> (the tests' declaration of it, from the
// types' published identity alone) comes first, and the library's header then uses it. Every row of the
// failure table reaches this host as the projection's type, caught as that type and as hresult_error, by
// reference and by value, and reads through the projection's own inline members: the code, the stand-in's
// restricted description, the marker; the error objects it held are all released. The other order of
// inclusion is compiled in foreign_projection_other.cpp, into the same program.

#include <winrt/base.h>

#include "exports.h"
#include "failure_rows.h"
#include "projection/foreign_host.h"
#include "standin_client.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

// foreign_projection_other.cpp: a call of IsRunningWin11 that fails with E_FAIL, caught as hresult_error in
// a translation unit that includes the library's header first.
std::int32_t CodeCaughtWithTheLibrarysHeaderFirst();

namespace foreign_host {

// A row as the test listing shows it: "hresult_wrong_thread 0x8001010E".
void PrintTo(Row const& row, std::ostream* const out) {
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%08X", row.hresult);
    *out << row.type << ' ' << hex;
}

} // namespace foreign_host

namespace {

using foreign_host::Handler;
using foreign_host::Row;
using foreign_host::Seen;

class ForeignProjection : public testing::TestWithParam<Row> {};

TEST_P(ForeignProjection, CatchesEachFailureAsTheProjectionsTypeByReferenceAndByValue) {
    Row const& row = GetParam();
    int throws = 0;
    for (exports::Export const* const entry : {&exports::kIsRunningWin11, &exports::kWaveforms[0]}) {
        for (Handler const handler : foreign_host::kHandlers) {
            SCOPED_TRACE(std::string(entry->name) + ", caught " + foreign_host::NameOf(handler));
            STANDIN(StandinInject)(standin::kContractQuery, standin::Code(row.hresult), 1);
            Seen const seen = row.catch_as(entry->call, handler);
            ++throws;
            ASSERT_TRUE(seen.thrown) << "the failure was reported as success";
            ASSERT_TRUE(seen.caught) << "the handler missed it";
            if (row.out_of_memory()) {
                EXPECT_STRNE(seen.what, "");
                continue;
            }
            EXPECT_EQ(seen.code, standin::Code(row.hresult));
            EXPECT_STREQ(seen.message.text, "IsApiContractPresent failed (restricted)");
            EXPECT_TRUE(seen.error_info);
            EXPECT_EQ(seen.debug_magic, 0xAABBCCDDu);
            if (!row.derived()) {
                STANDIN(StandinInject)(standin::kContractQuery, standin::Code(row.hresult), 1);
                EXPECT_FALSE(foreign_host::CaughtAsADerivedType(entry->call));
            }
        }
    }
    if (row.out_of_memory()) {
        // Out of memory leaves the thread alone: it still holds what the failing call left there.
        EXPECT_EQ(standin::ThreadErrorOrigin(), standin::kContractQuery);
        EXPECT_EQ(STANDIN(StandinPropagationContexts)(), 0);
    } else {
        EXPECT_EQ(standin::ThreadErrorOrigin(), "") << "an exception left its error information on the thread";
        EXPECT_EQ(STANDIN(StandinLiveErrorObjects)(), 0) << "a reference was kept, or taken twice";
        EXPECT_GE(STANDIN(StandinPropagationContexts)(), throws);
    }
    // Nothing was remembered.
    EXPECT_TRUE(Brivel::PlatformHelpers::IsRunningWin11());
}

INSTANTIATE_TEST_SUITE_P(Codes, ForeignProjection, testing::ValuesIn(foreign_host::kRows),
                         [](testing::TestParamInfo<Row> const& info) {
                             char hex[16];
                             std::snprintf(hex, sizeof(hex), "%08X", info.param.hresult);
                             return std::string(info.param.type) + "_" + hex;
                         });

TEST(ForeignProjectionHeaders, EitherOrderOfInclusionCatchesTheSameTypes) {
    EXPECT_EQ(CodeCaughtWithTheLibrarysHeaderFirst(), standin::Code(0x80004005u));
}

} // namespace
