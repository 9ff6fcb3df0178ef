// One case, one source: the cases in tests/ compile under GoogleTest (Linux, and the GNU ABI under Wine) and
// under the tests' own small harness (harness.h: the MSVC-ABI flavour's, which has no C++ standard library
// here, and built and run on Linux too), and have the same name under both. A case file includes this in
// place of <gtest/gtest.h>, is listed in a case set (case-sets.cmake), and writes as for GoogleTest, with
// these and no other of its macros:
//   TEST(Suite, Name) { ... }                       the case Suite.Name
//   TEST_TABLE(Instantiation, Suite, Name, Row, kRows) { ... GetParam() ... }
//                                                    a case per row of the array kRows (the one way to write
//                                                    a table): Instantiation/Suite.Name/RowName, the row's
//                                                    name being its `name`, or NameOf(row) where a Row has one
//                                                    of its own; Describe(row), a text::Text, is what a
//                                                    listing shows of it
//   EXPECT_ and ASSERT_ of TRUE, FALSE, EQ, NE, LT, LE, GT, GE, STREQ, STRNE (C texts), THROW, ANY_THROW,
//   NO_THROW; ADD_FAILURE(), FAIL(), GTEST_SKIP(); SCOPED_TRACE(text)
//   each check streaming texts (char const*, text::Text), characters, numbers and pointers only
//   (<< "what" << count): no manipulators such as std::hex (text::Text().Format("0x%08X", code) instead)
// Any other GoogleTest check (EXPECT_NEAR, EXPECT_THAT, TEST_P, ...) or streamed value stops the harness's
// compilation with a message, on Linux as in the MSVC-ABI flavour.
// Everything else a case uses comes from text.h (text::Text for std::string), threads.h (threads::Thread
// for std::async, threads::Barrier for std::barrier) and library_copy.h (a fresh copy of the library), which
// every harness has.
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
#include "harness.h"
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
