// The failures a host sees, stated once for every host (the Linux and Wine GoogleTest suites and the MSVC-ABI
// host): each HRESULT the platform may report, and the exception a host catches it as. These are the
// tests' own expectations, written out here; the library's table (winrt/errors.h) is never their source.
//
// PLATFORMHELPERS_TEST_ERROR_TYPES(X) applies X(type) to each type derived from winrt::hresult_error.
// PLATFORMHELPERS_TEST_FAILURE_ROWS(X) applies X(hresult, type) to each row: type is one of those, or
// hresult_error for a code none of them stands for, or bad_alloc for std::bad_alloc.
#pragma once

#define PLATFORMHELPERS_TEST_ERROR_TYPES(X)                                                                    \
    X(hresult_access_denied)                                                                                   \
    X(hresult_wrong_thread)                                                                                    \
    X(hresult_not_implemented)                                                                                 \
    X(hresult_invalid_argument)                                                                                \
    X(hresult_out_of_bounds)                                                                                   \
    X(hresult_no_interface)                                                                                    \
    X(hresult_class_not_available)                                                                             \
    X(hresult_class_not_registered)                                                                            \
    X(hresult_changed_state)                                                                                   \
    X(hresult_illegal_method_call)                                                                             \
    X(hresult_illegal_state_change)                                                                            \
    X(hresult_illegal_delegate_assignment)                                                                     \
    X(hresult_canceled)

#define PLATFORMHELPERS_TEST_FAILURE_ROWS(X)                                                                   \
    X(0x80070005u, hresult_access_denied)                                                                      \
    X(0x8001010Eu, hresult_wrong_thread)                                                                       \
    X(0x80004001u, hresult_not_implemented)                                                                    \
    X(0x80070057u, hresult_invalid_argument)                                                                   \
    X(0x8000000Bu, hresult_out_of_bounds)                                                                      \
    X(0x80004002u, hresult_no_interface)                                                                       \
    X(0x80040111u, hresult_class_not_available)                                                                \
    X(0x80040154u, hresult_class_not_registered)                                                               \
    X(0x8000000Cu, hresult_changed_state)                                                                      \
    X(0x8000000Eu, hresult_illegal_method_call)                                                                \
    X(0x8000000Du, hresult_illegal_state_change)                                                               \
    X(0x80000018u, hresult_illegal_delegate_assignment)                                                        \
    X(0x800704C7u, hresult_canceled)                                                                           \
    X(0x80004005u, hresult_error) /* E_FAIL */                                                                 \
    X(0x8007007Eu, hresult_error) /* module not found */                                                       \
    X(0x800401F0u, hresult_error) /* runtime not initialised */                                                \
    X(0x80000000u, hresult_error) /* the most negative code */                                                 \
    X(0xFFFFFFFFu, hresult_error) /* -1, the failure nearest to success */                                     \
    X(0x8007000Eu, bad_alloc)     /* out of memory, which is no hresult_error */

// What std::bad_alloc's what() says in the host's own C++ runtime (MSVC's, or libstdc++'s): a host catches
// out of memory as its runtime's type.
#if defined(_MSC_VER)
inline constexpr char kBadAllocWhat[] = "bad allocation";
#else
inline constexpr char kBadAllocWhat[] = "std::bad_alloc";
#endif
