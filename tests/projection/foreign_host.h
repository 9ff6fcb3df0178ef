// What a host built with the platform's own projection sees of the library's failures, for the hosts of
// every flavour (the GoogleTest suites and the MSVC-ABI host, which has no C++ standard library): one failure
// caught in one of the four ways such a host writes a handler, and read through the projection's own inline
// members (<winrt/base.h>, the test's declaration of the platform header, included before this).
#pragma once

#include <winrt/base.h>

#include "failure_rows.h"

#include <new>

#include <stdint.h>
#include <string.h>

namespace foreign_host {

enum class Handler { type_by_reference, base_by_reference, type_by_value, base_by_value };
inline constexpr Handler kHandlers[] = {Handler::type_by_reference, Handler::base_by_reference,
                                        Handler::type_by_value, Handler::base_by_value};

inline char const* NameOf(Handler const handler) {
    switch (handler) {
    case Handler::type_by_reference: return "as its type, by reference";
    case Handler::base_by_reference: return "as hresult_error, by reference";
    case Handler::type_by_value: return "as its type, by value";
    case Handler::base_by_value: return "as hresult_error, by value";
    }
    return "?";
}

// What the handler saw.
struct Seen {
    bool thrown = false;
    bool caught = false;      // by the handler asked for, not by the catch-all behind it
    int32_t code = 0;         // hresult_error's code()
    winrt::hstring message;   // hresult_error's message()
    bool error_info = false;  // whether the object holds error information
    uint32_t debug_magic = 0; // the marker at +8
    char const* what = "";    // std::bad_alloc's what()
};

inline void Read(winrt::hresult_error const& error, Seen* const seen) {
    seen->caught = true;
    seen->code = error.code();
    seen->message = error.message();
    seen->error_info = error.error_info() != nullptr;
    seen->debug_magic = error.debug_magic();
}

// Calls `call`, which fails, and catches what it throws with `handler` alone; Type is the type the failure
// table gives the failure's code (winrt::hresult_error for a code without a type of its own). What the
// handler misses reaches the catch-all behind it, which sees nothing of it.
template <typename Type, typename Call>
Seen Catch(Call const& call, Handler const handler) {
    Seen seen;
    try {
        switch (handler) {
        case Handler::type_by_reference:
            try {
                call();
            } catch (Type const& error) {
                Read(error, &seen);
            }
            break;
        case Handler::base_by_reference:
            try {
                call();
            } catch (winrt::hresult_error const& error) {
                Read(error, &seen);
            }
            break;
        case Handler::type_by_value:
            try {
                call();
            } catch (Type copy) { // NOLINT(misc-throw-by-value-catch-by-reference): the copy is the point
                Read(copy, &seen);
            }
            break;
        case Handler::base_by_value:
            try {
                call();
            } catch (winrt::hresult_error copy) { // NOLINT(misc-throw-by-value-catch-by-reference)
                Read(copy, &seen);
            }
            break;
        }
    } catch (...) {
        seen.thrown = true;
    }
    seen.thrown |= seen.caught;
    return seen;
}

// The out-of-memory failure: std::bad_alloc, by reference and by value, and never an hresult_error.
template <typename Call>
Seen CatchOutOfMemory(Call const& call, Handler const handler) {
    Seen seen;
    try {
        call();
        return seen;
    } catch (winrt::hresult_error const&) {
        seen.thrown = true; // not caught: out of memory is no hresult_error
    } catch (std::bad_alloc const& error) {
        seen.thrown = true;
        if (handler == Handler::type_by_reference || handler == Handler::base_by_reference) {
            seen.caught = true;
            seen.what = error.what();
        } else {
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcatch-value" // catching by value is what is tried here
#endif
            try {
                throw;
            } catch (std::bad_alloc copy) { // NOLINT(misc-throw-by-value-catch-by-reference)
                seen.caught = true;
                seen.what = copy.what();
            }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
        }
    } catch (...) {
        seen.thrown = true;
    }
    return seen;
}

// Whether a failure of a code without a type of its own is caught as one of the thirteen types.
template <typename Call>
bool CaughtAsADerivedType(Call const& call) {
    try {
        call();
    }
#define FOREIGN_HOST_DERIVED(hresult, type)                                                                            \
    catch (winrt::type const&) {                                                                               \
        return true;                                                                                           \
    }
    PLATFORMHELPERS_TEST_ERROR_TYPES(FOREIGN_HOST_DERIVED)
#undef FOREIGN_HOST_DERIVED
    catch (...) {
    }
    return false;
}

// The failure table's rows, as a host catches them: the type each names, and how it is caught.
namespace types {
using hresult_error = winrt::hresult_error;
using bad_alloc = std::bad_alloc;
#define FOREIGN_HOST_TYPE(hresult, type) using type = winrt::type;
PLATFORMHELPERS_TEST_ERROR_TYPES(FOREIGN_HOST_TYPE)
#undef FOREIGN_HOST_TYPE
} // namespace types

using Call = uint16_t (*)();

template <typename Type>
struct Catcher {
    static Seen Catch(Call const call, Handler const handler) { return foreign_host::Catch<Type>(call, handler); }
};
template <>
struct Catcher<std::bad_alloc> {
    static Seen Catch(Call const call, Handler const handler) { return CatchOutOfMemory(call, handler); }
};

struct Row {
    uint32_t hresult;
    char const* type; // a name of PLATFORMHELPERS_TEST_ERROR_TYPES, hresult_error or bad_alloc
    Seen (*catch_as)(Call call, Handler handler);
    bool out_of_memory() const { return strcmp(type, "bad_alloc") == 0; }
    bool derived() const { return !out_of_memory() && strcmp(type, "hresult_error") != 0; }
};

inline constexpr Row kRows[] = {
#define FOREIGN_HOST_ROW(hresult, type) {hresult, #type, &Catcher<types::type>::Catch},
    PLATFORMHELPERS_TEST_FAILURE_ROWS(FOREIGN_HOST_ROW)
#undef FOREIGN_HOST_ROW
};

} // namespace foreign_host
