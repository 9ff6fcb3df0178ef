// The tests' own harness, as the cases see it (through case.h): GoogleTest's TEST, TEST_TABLE and checks on
// the C runtime alone, for the MSVC-ABI flavour, which has no C++ standard library here and so no GoogleTest.
// It is built on Linux too (against the Linux library), so that a case it cannot compile fails on the fast
// build. Every case registers itself (its name, as GoogleTest names it) when the program starts;
// harness_main.cpp lists and runs them. A failed check prints where and what, with the values compared and
// the traces in force, and the case fails; an ASSERT_ leaves the case too. What it has is what case.h lists;
// a GoogleTest check it lacks, or a value it cannot stream, stops the compilation with a message that says so.
#pragma once

#include "text.h"

#include <atomic>
#include <cstddef>

#include <stdio.h>
#include <string.h>

namespace harness {

using text::Text;

// ---------------------------------------------------------------------------------------------------------
// Registration

struct Case {
    char name[192];
    void (*plain)();              // a TEST's
    void (*run)(void const* row); // a TEST_TABLE row's, with its row
    void const* row;
    Text (*describe)(void const* row);
    Case* next;
};

// Adds a case to the list main() runs from (harness_main.cpp); the first of that list.
void Register(Case* entry);
Case const* First();

struct Registration {
    Registration(char const* const name, void (*const run)()) : entry{} {
        snprintf(entry.name, sizeof(entry.name), "%s", name);
        entry.plain = run;
        Register(&entry);
    }
    Case entry;
};

template <typename Row, std::size_t kCount>
struct TableRegistration {
    TableRegistration(char const* const prefix, Row const (&rows)[kCount], void (*const run)(void const*)) {
        using ::cases::NameOf;
        for (std::size_t i = 0; i < kCount; ++i) {
            Case& entry = entries[i];
            entry.plain = nullptr;
            Text const name = Text(prefix) + "/" + NameOf(rows[i]).c_str();
            snprintf(entry.name, sizeof(entry.name), "%.191s", name.c_str());
            entry.run = run;
            entry.row = &rows[i];
            entry.describe = [](void const* const row) { return Describe(*static_cast<Row const*>(row)); };
            entry.next = nullptr;
            Register(&entry);
        }
    }
    Case entries[kCount];
};

// ---------------------------------------------------------------------------------------------------------
// Checks

// Counts the failed checks of the case running (from any of its threads).
std::atomic<int>& Failures();

// The outcome of a check: passed, or what failed.
struct Outcome {
    bool passed;
    Text text;
    explicit operator bool() const { return passed; }
};

inline void Show(Text& out, bool const value) { out.Append(value ? "true" : "false"); }
inline void Show(Text& out, char const value) { out.Format("'%c'", value); }
inline void Show(Text& out, signed char const value) { out.Format("%d", value); }
inline void Show(Text& out, unsigned char const value) { out.Format("%u (0x%X)", value, value); }
inline void Show(Text& out, short const value) { out.Format("%d (0x%X)", value, static_cast<unsigned short>(value)); }
inline void Show(Text& out, unsigned short const value) { out.Format("%u (0x%X)", value, value); }
inline void Show(Text& out, int const value) { out.Format("%d (0x%X)", value, static_cast<unsigned>(value)); }
inline void Show(Text& out, unsigned const value) { out.Format("%u (0x%X)", value, value); }
inline void Show(Text& out, long const value) { out.Format("%ld (0x%lX)", value, static_cast<unsigned long>(value)); }
inline void Show(Text& out, unsigned long const value) { out.Format("%lu (0x%lX)", value, value); }
inline void Show(Text& out, long long const value) {
    out.Format("%lld (0x%llX)", value, static_cast<unsigned long long>(value));
}
inline void Show(Text& out, unsigned long long const value) { out.Format("%llu (0x%llX)", value, value); }
inline void Show(Text& out, char const* const value) {
    if (value) {
        out.Format("\"%s\"", value);
    } else {
        out.Append("null");
    }
}
inline void Show(Text& out, Text const& value) { Show(out, value.c_str()); }
inline void Show(Text& out, void const* const value) { out.Format("%p", value); }
inline void Show(Text& out, decltype(nullptr)) { out.Append("null"); }

inline Outcome True(bool const passed, char const* const condition, bool const expected) {
    Outcome outcome{passed == expected, {}};
    if (!outcome.passed) {
        outcome.text.Format("%s is %s", condition, expected ? "false" : "true");
    }
    return outcome;
}

#define PLATFORMHELPERS_HARNESS_COMPARISON(function, op)                                                       \
    template <typename Left, typename Right>                                                                   \
    Outcome function(char const* const left_text, char const* const right_text, Left const& left,              \
                     Right const& right) {                                                                     \
        Outcome outcome{static_cast<bool>(left op right), {}};                                                 \
        if (!outcome.passed) {                                                                                 \
            outcome.text.Format("%s " #op " %s, where %s is ", left_text, right_text, left_text);              \
            Show(outcome.text, left);                                                                          \
            outcome.text.Append(" and ").Append(right_text).Append(" is ");                                    \
            Show(outcome.text, right);                                                                         \
        }                                                                                                      \
        return outcome;                                                                                        \
    }
PLATFORMHELPERS_HARNESS_COMPARISON(Eq, ==)
PLATFORMHELPERS_HARNESS_COMPARISON(Ne, !=)
PLATFORMHELPERS_HARNESS_COMPARISON(Lt, <)
PLATFORMHELPERS_HARNESS_COMPARISON(Le, <=)
PLATFORMHELPERS_HARNESS_COMPARISON(Gt, >)
PLATFORMHELPERS_HARNESS_COMPARISON(Ge, >=)
#undef PLATFORMHELPERS_HARNESS_COMPARISON

template <typename Exception, typename Statement>
Outcome Throws(Statement const& statement, char const* const statement_text, char const* const type) {
    Outcome outcome{false, {}};
    try {
        statement();
        outcome.text.Format("%s threw nothing, expected %s", statement_text, type);
    } catch (Exception const&) {
        outcome.passed = true;
    } catch (...) {
        outcome.text.Format("%s threw something other than %s", statement_text, type);
    }
    return outcome;
}

template <typename Statement>
Outcome AnyThrow(Statement const& statement, char const* const statement_text) {
    Outcome outcome{false, {}};
    try {
        statement();
        outcome.text.Format("%s threw nothing", statement_text);
    } catch (...) {
        outcome.passed = true;
    }
    return outcome;
}

// EXPECT_STREQ and EXPECT_STRNE: two C texts, either of which may be null (null equals only null).
inline Outcome StrEq(char const* const left_text, char const* const right_text, char const* const left,
                     char const* const right, bool const expected) {
    bool const equal = left && right ? strcmp(left, right) == 0 : left == right;
    Outcome outcome{equal == expected, {}};
    if (!outcome.passed) {
        outcome.text.Format("%s %s %s, where %s is ", left_text, expected ? "equals" : "differs from", right_text,
                            left_text);
        Show(outcome.text, left);
        outcome.text.Append(" and ").Append(right_text).Append(" is ");
        Show(outcome.text, right);
    }
    return outcome;
}

template <typename Statement>
Outcome NoThrow(Statement const& statement, char const* const statement_text) {
    Outcome outcome{true, {}};
    try {
        statement();
    } catch (...) {
        outcome.passed = false;
        outcome.text.Format("%s threw", statement_text);
    }
    return outcome;
}

// SCOPED_TRACE: while one is in scope, every failed check of the case shows its text after its own. The
// traces are the case's, one list whichever thread fails (GoogleTest keeps one a thread): a case sets them
// on its own thread, around checks of that thread.
class Trace {
public:
    Trace(char const* const file, int const line, Text const& message) : outer_(Innermost().load()) {
        text_.Format("%s(%d): ", file, line).Append(message.c_str());
        Innermost().store(this);
    }
    Trace(Trace const&) = delete;
    ~Trace() { Innermost().store(outer_); }

    // The traces in force, innermost first, each on a line of its own.
    static void AppendAll(Text& out) {
        for (Trace const* trace = Innermost().load(); trace; trace = trace->outer_) {
            out.Append("\n  trace: ").Append(trace->text_.c_str());
        }
    }

private:
    static std::atomic<Trace*>& Innermost(); // harness_main.cpp

    Text text_;
    Trace* const outer_;
};

// What a case may stream after a check: texts and numbers. Anything else (std::hex and the other
// manipulators, a std::string) the MSVC-ABI flavour has not: a case formats it into a text::Text instead.
template <typename Value>
inline constexpr bool kStreamable = false;

// A failed check: what failed, and what the case streams after it; printed, and counted, at the end of the
// statement.
class Failure {
public:
    Failure(char const* const file, int const line, char const* const what) {
        text_.Format("%s(%d): failed: %s", file, line, what);
    }
    // GTEST_SKIP(): not a failure; the case ends, and says it was skipped, as GoogleTest does.
    struct Skip {};
    Failure(char const* const file, int const line, Skip) : skipped_(true) {
        text_.Format("[  SKIPPED ] %s(%d)", file, line);
    }
    Failure(Failure const&) = delete;
    ~Failure() {
        if (!skipped_) {
            Trace::AppendAll(text_);
        }
        printf("%s\n", text_.c_str());
        fflush(stdout);
        if (!skipped_) {
            ++Failures();
        }
    }

    Failure& operator<<(char const* const value) {
        Note().Append(value);
        return *this;
    }
    Failure& operator<<(Text const& value) { return *this << value.c_str(); }
    Failure& operator<<(char const value) {
        Note().Append(value);
        return *this;
    }
    Failure& operator<<(bool const value) { return *this << (value ? "true" : "false"); }
    Failure& operator<<(signed char const value) { return Number(value); }
    Failure& operator<<(unsigned char const value) { return Number(value); }
    Failure& operator<<(short const value) { return Number(value); }
    Failure& operator<<(unsigned short const value) { return Number(value); }
    Failure& operator<<(int const value) { return Number(static_cast<long long>(value)); }
    Failure& operator<<(unsigned const value) { return Number(static_cast<long long>(value)); }
    Failure& operator<<(long const value) { return Number(static_cast<long long>(value)); }
    Failure& operator<<(unsigned long const value) { return Number(static_cast<long long>(value)); }
    Failure& operator<<(long long const value) { return Number(value); }
    Failure& operator<<(unsigned long long const value) {
        Note().Format("%llu", value);
        return *this;
    }
    Failure& operator<<(void const* const value) {
        Note().Format("%p", value);
        return *this;
    }
    template <typename Value>
    Failure& operator<<(Value const&) {
        static_assert(kStreamable<Value>, "the harness streams texts (char const*, text::Text), characters, numbers "
                                          "and pointers only: no std::hex, no std::string (case.h)");
        return *this;
    }

private:
    Text& Note() {
        if (!noted_) {
            text_.Append(": ");
            noted_ = true;
        }
        return text_;
    }
    Failure& Number(long long const value) {
        Note().Format("%lld", value);
        return *this;
    }

    Text text_;
    bool noted_ = false;
    bool skipped_ = false;
};

// What an ASSERT_ returns with: the case ends there.
struct Fatal {
    void operator=(Failure const&) const {}
};

} // namespace harness

// ---------------------------------------------------------------------------------------------------------
// The macros a case writes, as GoogleTest spells them

#define PLATFORMHELPERS_HARNESS_CHECK(outcome, on_failure)                                                     \
    switch (0)                                                                                                 \
    case 0:                                                                                                    \
    default:                                                                                                   \
        if (::harness::Outcome const harness_outcome = (outcome)) {                                            \
        } else                                                                                                 \
            on_failure
#define PLATFORMHELPERS_HARNESS_FAILED ::harness::Failure(__FILE__, __LINE__, harness_outcome.text.c_str())
#define PLATFORMHELPERS_HARNESS_EXPECT(outcome) PLATFORMHELPERS_HARNESS_CHECK(outcome, PLATFORMHELPERS_HARNESS_FAILED)
#define PLATFORMHELPERS_HARNESS_ASSERT(outcome)                                                                \
    PLATFORMHELPERS_HARNESS_CHECK(outcome, return ::harness::Fatal() = PLATFORMHELPERS_HARNESS_FAILED)

#define EXPECT_TRUE(condition) PLATFORMHELPERS_HARNESS_EXPECT(::harness::True(!!(condition), #condition, true))
#define EXPECT_FALSE(condition) PLATFORMHELPERS_HARNESS_EXPECT(::harness::True(!!(condition), #condition, false))
#define ASSERT_TRUE(condition) PLATFORMHELPERS_HARNESS_ASSERT(::harness::True(!!(condition), #condition, true))
#define ASSERT_FALSE(condition) PLATFORMHELPERS_HARNESS_ASSERT(::harness::True(!!(condition), #condition, false))
#define EXPECT_EQ(left, right) PLATFORMHELPERS_HARNESS_EXPECT(::harness::Eq(#left, #right, left, right))
#define EXPECT_NE(left, right) PLATFORMHELPERS_HARNESS_EXPECT(::harness::Ne(#left, #right, left, right))
#define EXPECT_LT(left, right) PLATFORMHELPERS_HARNESS_EXPECT(::harness::Lt(#left, #right, left, right))
#define EXPECT_LE(left, right) PLATFORMHELPERS_HARNESS_EXPECT(::harness::Le(#left, #right, left, right))
#define EXPECT_GT(left, right) PLATFORMHELPERS_HARNESS_EXPECT(::harness::Gt(#left, #right, left, right))
#define EXPECT_GE(left, right) PLATFORMHELPERS_HARNESS_EXPECT(::harness::Ge(#left, #right, left, right))
#define ASSERT_EQ(left, right) PLATFORMHELPERS_HARNESS_ASSERT(::harness::Eq(#left, #right, left, right))
#define ASSERT_NE(left, right) PLATFORMHELPERS_HARNESS_ASSERT(::harness::Ne(#left, #right, left, right))
#define ASSERT_LT(left, right) PLATFORMHELPERS_HARNESS_ASSERT(::harness::Lt(#left, #right, left, right))
#define ASSERT_LE(left, right) PLATFORMHELPERS_HARNESS_ASSERT(::harness::Le(#left, #right, left, right))
#define ASSERT_GT(left, right) PLATFORMHELPERS_HARNESS_ASSERT(::harness::Gt(#left, #right, left, right))
#define ASSERT_GE(left, right) PLATFORMHELPERS_HARNESS_ASSERT(::harness::Ge(#left, #right, left, right))
#define EXPECT_STREQ(left, right) PLATFORMHELPERS_HARNESS_EXPECT(::harness::StrEq(#left, #right, left, right, true))
#define EXPECT_STRNE(left, right) PLATFORMHELPERS_HARNESS_EXPECT(::harness::StrEq(#left, #right, left, right, false))
#define ASSERT_STREQ(left, right) PLATFORMHELPERS_HARNESS_ASSERT(::harness::StrEq(#left, #right, left, right, true))
#define ASSERT_STRNE(left, right) PLATFORMHELPERS_HARNESS_ASSERT(::harness::StrEq(#left, #right, left, right, false))
#define EXPECT_THROW(statement, type)                                                                          \
    PLATFORMHELPERS_HARNESS_EXPECT(::harness::Throws<type>([&] { statement; }, #statement, #type))
#define ASSERT_THROW(statement, type)                                                                          \
    PLATFORMHELPERS_HARNESS_ASSERT(::harness::Throws<type>([&] { statement; }, #statement, #type))
#define EXPECT_ANY_THROW(statement) PLATFORMHELPERS_HARNESS_EXPECT(::harness::AnyThrow([&] { statement; }, #statement))
#define ASSERT_ANY_THROW(statement) PLATFORMHELPERS_HARNESS_ASSERT(::harness::AnyThrow([&] { statement; }, #statement))
#define EXPECT_NO_THROW(statement) PLATFORMHELPERS_HARNESS_EXPECT(::harness::NoThrow([&] { statement; }, #statement))
#define ASSERT_NO_THROW(statement) PLATFORMHELPERS_HARNESS_ASSERT(::harness::NoThrow([&] { statement; }, #statement))
#define SCOPED_TRACE(message) PLATFORMHELPERS_HARNESS_TRACE(__LINE__, message)
#define PLATFORMHELPERS_HARNESS_TRACE(line, message) PLATFORMHELPERS_HARNESS_TRACE_AT(line, message)
#define PLATFORMHELPERS_HARNESS_TRACE_AT(line, message)                                                        \
    ::harness::Trace const harness_trace_##line(__FILE__, line, ::text::Text(message))
#define ADD_FAILURE() ::harness::Failure(__FILE__, __LINE__, "ADD_FAILURE()")
#define FAIL() return ::harness::Fatal() = ::harness::Failure(__FILE__, __LINE__, "FAIL()")
#define GTEST_SKIP() return ::harness::Fatal() = ::harness::Failure(__FILE__, __LINE__, ::harness::Failure::Skip{})

// GoogleTest's checks this harness has not: a case that uses one does not compile, in any build that builds
// the harness (the Linux build among them), and says why.
#define PLATFORMHELPERS_HARNESS_LACKS(check)                                                                   \
    static_assert(false, "the harness has no " #check ": case.h lists the checks every harness has")
#define EXPECT_NEAR(...) PLATFORMHELPERS_HARNESS_LACKS(EXPECT_NEAR)
#define ASSERT_NEAR(...) PLATFORMHELPERS_HARNESS_LACKS(ASSERT_NEAR)
#define EXPECT_FLOAT_EQ(...) PLATFORMHELPERS_HARNESS_LACKS(EXPECT_FLOAT_EQ)
#define ASSERT_FLOAT_EQ(...) PLATFORMHELPERS_HARNESS_LACKS(ASSERT_FLOAT_EQ)
#define EXPECT_DOUBLE_EQ(...) PLATFORMHELPERS_HARNESS_LACKS(EXPECT_DOUBLE_EQ)
#define ASSERT_DOUBLE_EQ(...) PLATFORMHELPERS_HARNESS_LACKS(ASSERT_DOUBLE_EQ)
#define EXPECT_STRCASEEQ(...) PLATFORMHELPERS_HARNESS_LACKS(EXPECT_STRCASEEQ)
#define ASSERT_STRCASEEQ(...) PLATFORMHELPERS_HARNESS_LACKS(ASSERT_STRCASEEQ)
#define EXPECT_STRCASENE(...) PLATFORMHELPERS_HARNESS_LACKS(EXPECT_STRCASENE)
#define ASSERT_STRCASENE(...) PLATFORMHELPERS_HARNESS_LACKS(ASSERT_STRCASENE)
#define EXPECT_THAT(...) PLATFORMHELPERS_HARNESS_LACKS(EXPECT_THAT)
#define ASSERT_THAT(...) PLATFORMHELPERS_HARNESS_LACKS(ASSERT_THAT)
#define EXPECT_DEATH(...) PLATFORMHELPERS_HARNESS_LACKS(EXPECT_DEATH)
#define ASSERT_DEATH(...) PLATFORMHELPERS_HARNESS_LACKS(ASSERT_DEATH)
#define EXPECT_EXIT(...) PLATFORMHELPERS_HARNESS_LACKS(EXPECT_EXIT)
#define ASSERT_EXIT(...) PLATFORMHELPERS_HARNESS_LACKS(ASSERT_EXIT)
#define EXPECT_PRED1(...) PLATFORMHELPERS_HARNESS_LACKS(EXPECT_PRED1)
#define EXPECT_PRED2(...) PLATFORMHELPERS_HARNESS_LACKS(EXPECT_PRED2)
#define ASSERT_PRED1(...) PLATFORMHELPERS_HARNESS_LACKS(ASSERT_PRED1)
#define ASSERT_PRED2(...) PLATFORMHELPERS_HARNESS_LACKS(ASSERT_PRED2)
#define EXPECT_HRESULT_SUCCEEDED(...) PLATFORMHELPERS_HARNESS_LACKS(EXPECT_HRESULT_SUCCEEDED)
#define ASSERT_HRESULT_SUCCEEDED(...) PLATFORMHELPERS_HARNESS_LACKS(ASSERT_HRESULT_SUCCEEDED)
#define TEST_F(...) PLATFORMHELPERS_HARNESS_LACKS(TEST_F)
#define TEST_P(...) PLATFORMHELPERS_HARNESS_LACKS(TEST_P: a table is a TEST_TABLE)
#define INSTANTIATE_TEST_SUITE_P(...) PLATFORMHELPERS_HARNESS_LACKS(INSTANTIATE_TEST_SUITE_P: a table is a TEST_TABLE)

// As GoogleTest's, TEST expands its arguments first: a suite may be named by a macro.
#define TEST(suite, name) PLATFORMHELPERS_HARNESS_TEST(suite, name)
#define PLATFORMHELPERS_HARNESS_TEST(suite, name)                                                              \
    void suite##_##name##_Case();                                                                              \
    ::harness::Registration const suite##_##name##_registration(#suite "." #name, suite##_##name##_Case);      \
    void suite##_##name##_Case()

#define TEST_TABLE(instantiation, suite, name, Row, rows)                                                      \
    struct suite##_##name##_Case {                                                                             \
        Row const& row;                                                                                        \
        Row const& GetParam() const { return row; }                                                            \
        void Run() const;                                                                                      \
    };                                                                                                         \
    ::harness::TableRegistration<Row, sizeof(rows) / sizeof(rows[0])> const suite##_##name##_registration(     \
        #instantiation "/" #suite "." #name, rows,                                                             \
        [](void const* const row) { suite##_##name##_Case{*static_cast<Row const*>(row)}.Run(); });           \
    void suite##_##name##_Case::Run() const
