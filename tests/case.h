// One case, one source: the cases in tests/ compile under GoogleTest (Linux, and the GNU ABI under Wine) and
// under the MSVC-ABI host's own small harness (wine/msvc_host.h, for a flavour without a C++ standard
// library), and have the same name under both. A case file includes this in place of <gtest/gtest.h>, and
// writes as for GoogleTest:
//   TEST(Suite, Name) { ... }                       the case Suite.Name
//   EXPECT_TRUE, EXPECT_EQ, ASSERT_..., EXPECT_THROW, FAIL(), ADD_FAILURE(), GTEST_SKIP(), each streaming
//   texts and numbers only (<< "what" << count)
//   TEST_TABLE(Instantiation, Suite, Name, Row, kRows) { ... GetParam() ... }
//                                                    a case per row of the array kRows:
//                                                    Instantiation/Suite.Name/RowName, the row's name being
//                                                    its `name`, or NameOf(row) where a Row has one of its own;
//                                                    Describe(row), a text::Text, is what a listing shows of it
// Everything else a case uses comes from text.h (text::Text for std::string) and threads.h (threads::Thread
// for std::async, threads::Barrier for std::barrier), which both harnesses have.
#pragma once

#include "text.h"
#include "threads.h"

namespace cases {
// A row's name, unless its type has a NameOf of its own.
template <typename Row>
text::Text NameOf(Row const& row) {
    return row.name;
}
} // namespace cases

#if defined(PLATFORMHELPERS_TEST_HOST)
#include "wine/msvc_host.h"
#else
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#define TEST_TABLE(instantiation, suite, name, Row, rows)                                                      \
    class suite : public ::testing::TestWithParam<Row> {};                                                     \
    [[maybe_unused]] void PrintTo(Row const& row, std::ostream* const out) {                                   \
        *out << Describe(row).c_str();                                                                         \
    }                                                                                                          \
    INSTANTIATE_TEST_SUITE_P(instantiation, suite, ::testing::ValuesIn(rows),                                  \
                             [](::testing::TestParamInfo<Row> const& info) {                                   \
                                 using ::cases::NameOf;                                                        \
                                 return std::string(NameOf(info.param).c_str());                               \
                             });                                                                               \
    TEST_P(suite, name)
#endif
