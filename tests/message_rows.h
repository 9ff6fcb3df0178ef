// Error objects, and what message() makes of each: the same rows for a host of the library's header alone
// (error_info_tests.cpp) and for one built with the platform's projection (foreign_projection_tests.cpp),
// through whichever declaration of winrt::hresult_error the host has. The expectations are the platform's
// rule, written out here: the restricted description (or, without one, the description) when
// GetErrorDetails answers S_OK with the failure's own code, else the system's text for the code; the
// string's own length, zeros inside it kept; every trailing code unit the host's C runtime calls white
// space cut.
#pragma once

#include "case.h"
#include "standin_client.h"

#include <cstdint>

#include <stdlib.h>

namespace message_rows {

using Text = StandinText;

// A UTF-16 literal as a text of its own length, zeros inside it included.
#define MESSAGE_TEXT(literal) (::StandinText{literal, sizeof(literal) / sizeof(char16_t) - 1})
inline constexpr Text kNull{nullptr, 0};

// Whether the host's C runtime calls U+0085 (next line) white space: ucrtbase does (the MSVC-built hosts;
// and on POSIX, where the white space is what ucrtbase was measured to call so), msvcrt, which mingw-w64
// builds on by default, does not.
#if !defined(_WIN32) || defined(_UCRT) || defined(_MSC_VER)
inline constexpr bool kHostCutsNextLine = true;
#else
inline constexpr bool kHostCutsNextLine = false;
#endif

// The failure every row's error object describes: a code with no system text, on Wine nor here, so that a
// message() that falls back to the system's text is empty.
inline constexpr std::uint32_t kFailure = 0x8000000Eu;

enum class Expected : unsigned char {
    text,              // `expected`
    system_text,       // the system's text for kFailure: empty
    next_line_at_end,  // `expected`, and the U+0085 after it unless the host's C runtime cuts it
};

struct Row {
    char const* name;
    char const* description; // what a listing shows
    std::int32_t details;    // what GetErrorDetails answers
    bool another_code;       // the object describes 0x80004005, not the failure
    Text restricted;
    Text plain; // the description
    Expected expected_kind;
    Text expected;
    bool megabyte = false; // the restricted description is kMegabyteUnits code units of 'x' and a line break
};

inline text::Text Describe(Row const& row) {
    return row.description;
}

inline constexpr std::uint32_t kMegabyteUnits = 1u << 20;

// The megabyte text, made on first use: kMegabyteUnits of 'x', then "\r\n".
inline char16_t const* MegabyteText() {
    static char16_t* text = nullptr; // constant-initialised: the MSVC-ABI hosts have no thread-safe statics
    if (!text) {
        text = static_cast<char16_t*>(malloc((kMegabyteUnits + 3) * sizeof(char16_t)));
        if (!text) {
            abort();
        }
        for (std::uint32_t i = 0; i < kMegabyteUnits; ++i) {
            text[i] = u'x';
        }
        text[kMegabyteUnits] = u'\r';
        text[kMegabyteUnits + 1] = u'\n';
        text[kMegabyteUnits + 2] = 0;
    }
    return text;
}

inline constexpr std::int32_t kOk = 0;
inline constexpr std::int32_t kFalse = 1;
inline constexpr std::int32_t kFail = static_cast<std::int32_t>(0x80004005u);

inline constexpr Row kRows[] = {
    {"RestrictedAfterOk", "S_OK: the restricted description", kOk, false, MESSAGE_TEXT(u"the restricted one"),
     MESSAGE_TEXT(u"the plain one"), Expected::text, MESSAGE_TEXT(u"the restricted one")},
    {"DescriptionWithoutRestricted", "S_OK, no restricted description: the description", kOk, false, kNull,
     MESSAGE_TEXT(u"the plain one"), Expected::text, MESSAGE_TEXT(u"the plain one")},
    {"NeitherText", "S_OK, both descriptions null: nothing", kOk, false, kNull, kNull, Expected::text,
     MESSAGE_TEXT(u"")},
    {"EmptyRestricted", "S_OK, an empty restricted description: nothing", kOk, false, MESSAGE_TEXT(u""),
     MESSAGE_TEXT(u"the plain one"), Expected::text, MESSAGE_TEXT(u"")},
    {"SFalse", "S_FALSE: the system's text", kFalse, false, MESSAGE_TEXT(u"the restricted one"),
     MESSAGE_TEXT(u"the plain one"), Expected::system_text, kNull},
    {"DetailsFail", "GetErrorDetails fails: the system's text", kFail, false, MESSAGE_TEXT(u"the restricted one"),
     MESSAGE_TEXT(u"the plain one"), Expected::system_text, kNull},
    {"AnotherCode", "S_OK, of another code: the system's text", kOk, true, MESSAGE_TEXT(u"the restricted one"),
     MESSAGE_TEXT(u"the plain one"), Expected::system_text, kNull},
    {"OnlyWhiteSpace", "only white space: nothing", kOk, false, MESSAGE_TEXT(u" \t\r\n\u00A0\u3000 "), kNull,
     Expected::text, MESSAGE_TEXT(u"")},
    {"CrLf", "CR LF at the end", kOk, false, MESSAGE_TEXT(u"text\r\n"), kNull, Expected::text,
     MESSAGE_TEXT(u"text")},
    {"Tab", "a tab at the end", kOk, false, MESSAGE_TEXT(u"text\t"), kNull, Expected::text, MESSAGE_TEXT(u"text")},
    {"NoBreakSpace", "U+00A0 at the end", kOk, false, MESSAGE_TEXT(u"text\u00A0"), kNull, Expected::text,
     MESSAGE_TEXT(u"text")},
    {"IdeographicSpace", "U+3000 at the end", kOk, false, MESSAGE_TEXT(u"text\u3000"), kNull, Expected::text,
     MESSAGE_TEXT(u"text")},
    {"LineSeparator", "U+2028 at the end", kOk, false, MESSAGE_TEXT(u"text\u2028"), kNull, Expected::text,
     MESSAGE_TEXT(u"text")},
    {"NextLine", "U+0085 at the end: cut where the host's C runtime calls it white space", kOk, false,
     MESSAGE_TEXT(u"text\u0085"), kNull, Expected::next_line_at_end, MESSAGE_TEXT(u"text")},
    {"WhiteSpaceInside", "white space inside stays", kOk, false, MESSAGE_TEXT(u" a\u00A0b\u3000c \r\n"), kNull,
     Expected::text, MESSAGE_TEXT(u" a\u00A0b\u3000c")},
    {"NotWhiteSpace", "U+200B and U+FEFF at the end are not white space", kOk, false,
     MESSAGE_TEXT(u"text\u200B\uFEFF"), kNull, Expected::text, MESSAGE_TEXT(u"text\u200B\uFEFF")},
    {"EmbeddedZero", "a zero inside: the whole string", kOk, false, MESSAGE_TEXT(u"before\0after"), kNull,
     Expected::text, MESSAGE_TEXT(u"before\0after")},
    {"ZeroThenSpace", "a zero, then white space at the end: the zero stays", kOk, false, MESSAGE_TEXT(u"text\0 \r\n"),
     kNull, Expected::text, MESSAGE_TEXT(u"text\0")},
    {"Megabyte", "a text of a million code units", kOk, false, kNull, kNull, Expected::text, kNull, true},
};

// What the case needs of the message() of the host's declaration: its code units.
template <typename Message>
bool SameUnits(Message const& message, char16_t const* const expected, std::uint32_t const length) {
    if (message.size() != length) {
        return false;
    }
    auto const* const units = message.c_str();
    for (std::uint32_t i = 0; i < length; ++i) {
        if (static_cast<std::uint32_t>(units[i]) != expected[i]) {
            return false;
        }
    }
    return true;
}

// Code units as a listing shows them: ASCII as it is, anything else as \uXXXX; at most the first 200.
template <typename Unit>
text::Text Show(Unit const* const units, std::uint32_t const length) {
    text::Text shown = text::Text().Format("%u units \"", static_cast<unsigned>(length));
    for (std::uint32_t i = 0; i < length && i < 200; ++i) {
        auto const unit = static_cast<std::uint32_t>(units[i]);
        if (unit >= 0x20 && unit < 0x7F) {
            shown.Append(static_cast<char>(unit));
        } else {
            shown.Format("\\u%04X", static_cast<unsigned>(unit));
        }
    }
    return shown.Append(length > 200 ? "...\"" : "\"");
}

// The row's failure, thrown by IsRunningWin11 with the row's error object on the thread; `read` is handed
// the exception, caught as the host's winrt::hresult_error.
template <typename Read>
void ThrowAndRead(Row const& row, Read const& read) {
    Text restricted = row.restricted;
    if (row.megabyte) {
        restricted = {MegabyteText(), kMegabyteUnits + 2};
    }
    StandinErrorObject const object{kStandinRestrictedFace | kStandinPropagationFace,
                                    row.another_code ? standin::Code(0x80004005u) : 0,
                                    row.details,
                                    0,
                                    0,
                                    row.plain,
                                    restricted,
                                    MESSAGE_TEXT(u"S-1-15-3-1"),
                                    MESSAGE_TEXT(u"the debugger's reference")};
    STANDIN(StandinSetErrorObject)(standin::kContractQuery, &object);
    STANDIN(StandinInject)(standin::kContractQuery, standin::Code(kFailure), 1);
    bool caught = false;
    try {
        Brivel::PlatformHelpers::IsRunningWin11();
    } catch (winrt::hresult_error const& error) {
        caught = true;
        EXPECT_EQ(error.code(), standin::Code(kFailure));
        read(error);
    }
    EXPECT_TRUE(caught) << "nothing thrown";
    STANDIN(StandinSetErrorObject)(standin::kContractQuery, nullptr);
}

// The row's message() as the host's declaration answers it, checked against the rule; and afterwards every
// error object and every string the platform handed out given back.
inline void Check(Row const& row) {
    char16_t const* expected = row.expected.units;
    std::uint32_t length = row.expected.length;
    if (row.expected_kind == Expected::system_text) {
        expected = u"";
        length = 0;
    } else if (row.expected_kind == Expected::next_line_at_end && !kHostCutsNextLine) {
        expected = row.restricted.units;
        length = row.restricted.length;
    } else if (row.megabyte) {
        expected = MegabyteText();
        length = kMegabyteUnits;
    }
    ThrowAndRead(row, [&](winrt::hresult_error const& error) {
        for (int time = 0; time < 2; ++time) { // each time anew, from the error information
            auto const message = error.message();
            EXPECT_TRUE(SameUnits(message, expected, length))
                << "message() is " << Show(message.c_str(), message.size()).c_str() << ", not "
                << Show(expected, length).c_str();
        }
    });
    EXPECT_EQ(STANDIN(StandinLiveErrorObjects)(), 0) << "an error object was kept";
    int const not_freed = STANDIN(StandinStringsNotFreed)();
    if (not_freed >= 0) { // where the stand-in can tell (under Wine); on Linux, the leak checkers
        EXPECT_EQ(not_freed, 0) << "of " << STANDIN(StandinStringsHandedOut)()
                                << " strings the platform handed out, some were never freed";
    }
}

} // namespace message_rows
