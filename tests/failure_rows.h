// The failures a host sees, stated once for every host (the Linux and Wine GoogleTest suites and the MSVC-ABI
// host): each HRESULT the platform may report, and the exception a host catches it as. These are the
// tests' own expectations, written out here; the library's table (winrt/errors.h) is never their source.
//
// PLATFORMHELPERS_TEST_FAILURE_TABLE(TYPE, OTHER) is the table, once: TYPE(hresult, type) for each code that
// has a type of its own derived from winrt::hresult_error (the thirteen), OTHER(hresult, type) for each code
// that has none: type is hresult_error, or bad_alloc for std::bad_alloc. From it:
//   PLATFORMHELPERS_TEST_FAILURE_ROWS(X)  applies X(hresult, type) to every row;
//   PLATFORMHELPERS_TEST_ERROR_TYPES(X)   applies X(hresult, type) to the thirteen rows of a type of their own
//                                         (the projection's declaration in tests/projection/winrt/base.h and
//                                         tests/contract/thrown_types.py take the types from here too).
#pragma once

#define PLATFORMHELPERS_TEST_FAILURE_TABLE(TYPE, OTHER)                                                        \
    TYPE(0x80070005u, hresult_access_denied)                                                                   \
    TYPE(0x8001010Eu, hresult_wrong_thread)                                                                    \
    TYPE(0x80004001u, hresult_not_implemented)                                                                 \
    TYPE(0x80070057u, hresult_invalid_argument)                                                                \
    TYPE(0x8000000Bu, hresult_out_of_bounds)                                                                   \
    TYPE(0x80004002u, hresult_no_interface)                                                                    \
    TYPE(0x80040111u, hresult_class_not_available)                                                             \
    TYPE(0x80040154u, hresult_class_not_registered)                                                            \
    TYPE(0x8000000Cu, hresult_changed_state)                                                                   \
    TYPE(0x8000000Eu, hresult_illegal_method_call)                                                             \
    TYPE(0x8000000Du, hresult_illegal_state_change)                                                            \
    TYPE(0x80000018u, hresult_illegal_delegate_assignment)                                                     \
    TYPE(0x800704C7u, hresult_canceled)                                                                        \
    OTHER(0x80004005u, hresult_error) /* E_FAIL */                                                             \
    OTHER(0x8007007Eu, hresult_error) /* module not found */                                                   \
    OTHER(0x800401F0u, hresult_error) /* runtime not initialised */                                            \
    OTHER(0x80000000u, hresult_error) /* the most negative code */                                             \
    OTHER(0xFFFFFFFFu, hresult_error) /* -1, the failure nearest to success */                                 \
    OTHER(0x8007000Eu, bad_alloc)     /* out of memory, which is no hresult_error */

#define PLATFORMHELPERS_TEST_FAILURE_ROWS(X) PLATFORMHELPERS_TEST_FAILURE_TABLE(X, X)
#define PLATFORMHELPERS_TEST_ERROR_TYPES(X) PLATFORMHELPERS_TEST_FAILURE_TABLE(X, PLATFORMHELPERS_TEST_NOT_A_TYPE)
#define PLATFORMHELPERS_TEST_NOT_A_TYPE(hresult, type)

// What std::bad_alloc's what() says in the host's own C++ runtime (MSVC's, or libstdc++'s): a host catches
// out of memory as its runtime's type.
#if defined(_MSC_VER)
inline constexpr char kBadAllocWhat[] = "bad allocation";
#else
inline constexpr char kBadAllocWhat[] = "std::bad_alloc";
#endif
