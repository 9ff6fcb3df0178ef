// A host built with the platform's own projection: its <winrt/base.h> (the tests' declaration of it, from the
// types' published identity alone) comes first, and the library's header then uses it. Every row of the
// failure table reaches this host as the projection's type, caught as that type and as hresult_error, by
// reference and by value, and reads through the projection's own inline members: the code, the stand-in's
// restricted description, the marker; the error objects it held are all released. The other order of
// inclusion is compiled in foreign_projection_other.cpp, into the same program. Shared by every harness
// (case.h): the MSVC-ABI flavour's msvc-foreign-projection host runs it too.

#include <winrt/base.h>

#include "case.h"
#include "exports.h"
#include "failure_rows.h"
#include "message_rows.h"
#include "projection/foreign_host.h"
#include "standin_client.h"

// foreign_projection_other.cpp: a call of IsRunningWin11 that fails with E_FAIL, caught as hresult_error in
// a translation unit that includes the library's header first.
std::int32_t CodeCaughtWithTheLibrarysHeaderFirst();

// The cases of the rows sit beside the rows' type, where GoogleTest looks for how to show one.
namespace foreign_host {

// A message() as ASCII, '?' for anything else.
text::Text Narrow(winrt::hstring const& message) {
    text::Text narrow;
    for (std::uint32_t i = 0; i < message.size(); ++i) {
        auto const unit = static_cast<std::uint32_t>(message.c_str()[i]);
        narrow.Append(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return narrow;
}

// A row as the test listing shows it: "hresult_wrong_thread 0x8001010E".
text::Text Describe(Row const& row) {
    return text::Text().Format("%s 0x%08X", row.type, static_cast<unsigned>(row.hresult));
}

// Its name: "hresult_wrong_thread_8001010E".
text::Text NameOf(Row const& row) {
    return text::Text().Format("%s_%08X", row.type, static_cast<unsigned>(row.hresult));
}

TEST_TABLE(Codes, ForeignProjection, CatchesEachFailureAsTheProjectionsTypeByReferenceAndByValue, Row, kRows) {
    Row const& row = GetParam();
    int throws = 0;
    exports::Export const* const entries[] = {&exports::kIsRunningWin11, &exports::kWaveforms[0]};
    for (exports::Export const* const entry : entries) {
        for (Handler const handler : kHandlers) {
            text::Text const context = text::Text(entry->name) + ", caught " + NameOf(handler);
            STANDIN(StandinInject)(standin::kContractQuery, standin::Code(row.hresult), 1);
            Seen const seen = row.catch_as(entry->call, handler);
            ++throws;
            ASSERT_TRUE(seen.thrown) << context << ": the failure was reported as success";
            ASSERT_TRUE(seen.caught) << context << ": the handler missed it";
            if (row.out_of_memory()) {
                EXPECT_EQ(text::Text(seen.what), kBadAllocWhat) << context << ": not the host's own std::bad_alloc";
                continue;
            }
            EXPECT_EQ(seen.code, standin::Code(row.hresult)) << context;
            EXPECT_EQ(Narrow(seen.message), "IsApiContractPresent failed (restricted)") << context;
            EXPECT_TRUE(seen.error_info) << context;
            EXPECT_EQ(seen.debug_magic, 0xAABBCCDDu) << context;
            if (!row.derived()) {
                STANDIN(StandinInject)(standin::kContractQuery, standin::Code(row.hresult), 1);
                EXPECT_FALSE(CaughtAsADerivedType(entry->call)) << context;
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

} // namespace foreign_host

namespace {

TEST(ForeignProjectionHeaders, EitherOrderOfInclusionCatchesTheSameTypes) {
    EXPECT_EQ(CodeCaughtWithTheLibrarysHeaderFirst(), standin::Code(0x80004005u));
}

} // namespace

// Each error object of the table, through the platform's declaration of the types: it answers as the
// library's own does (error_info_tests.cpp), row by row.
namespace message_rows {

TEST_TABLE(ErrorObjects, ForeignMessage, AnswersAsThePlatformsProjection, Row, kRows) {
    Check(GetParam());
}

} // namespace message_rows
