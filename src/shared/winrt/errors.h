// Failing HRESULTs as exceptions.
//
// Every failure the platform reports leaves the projection as one of the types below, chosen by its code.
// All of them but the out-of-memory case derive from hresult_error and carry the code; 0x8007000E becomes
// std::bad_alloc. hresult_error is deliberately not a std::exception: a host catches it by name.
//
// The types are defined entirely in this header, so a host that includes it catches exactly what the library
// throws; type identity across the module boundary rests on the C++ runtime comparing type names. So the
// types sit in an inline namespace: in source they are winrt::hresult_error and the rest, but their link
// names are their own, and another projection's winrt::hresult_error (of another layout) in the same host
// never catches ours as its own.
#pragma once

#include <cstdint>
#include <new>

namespace winrt {
inline namespace platformhelpers {

// A platform result code: negative means failure. Compares with, and converts to, a 32-bit signed integer.
struct hresult {
    std::int32_t value{};

    constexpr hresult() noexcept = default;
    constexpr hresult(std::int32_t code) noexcept : value(code) {}
    constexpr operator std::int32_t() const noexcept { return value; }
};

class hresult_error {
public:
    explicit hresult_error(hresult code) noexcept : code_(code) {}
    hresult code() const noexcept { return code_; }

private:
    hresult code_;
};

// The failure table, stated once: every type derived from hresult_error with the code that selects it.
// X(name, code) is applied to each row; the types below and throw_hresult are made from it, and a host may
// use it too (to name what it caught, say).
#define WINRT_HRESULT_ERRORS(X)                                                                                \
    X(hresult_access_denied, 0x80070005u)                                                                      \
    X(hresult_wrong_thread, 0x8001010Eu)                                                                       \
    X(hresult_not_implemented, 0x80004001u)                                                                    \
    X(hresult_invalid_argument, 0x80070057u)                                                                   \
    X(hresult_out_of_bounds, 0x8000000Bu)                                                                      \
    X(hresult_no_interface, 0x80004002u)                                                                       \
    X(hresult_class_not_available, 0x80040111u)                                                                \
    X(hresult_class_not_registered, 0x80040154u)                                                               \
    X(hresult_changed_state, 0x8000000Cu)                                                                      \
    X(hresult_illegal_method_call, 0x8000000Eu)                                                                \
    X(hresult_illegal_state_change, 0x8000000Du)                                                               \
    X(hresult_illegal_delegate_assignment, 0x80000018u)                                                        \
    X(hresult_canceled, 0x800704C7u)

#define WINRT_DECLARE_HRESULT_ERROR(name, error_code)                                                          \
    struct name : hresult_error {                                                                              \
        static constexpr std::int32_t default_code = static_cast<std::int32_t>(error_code);                    \
        name() noexcept : hresult_error(default_code) {}                                                       \
        explicit name(hresult code) noexcept : hresult_error(code) {}                                          \
    };
WINRT_HRESULT_ERRORS(WINRT_DECLARE_HRESULT_ERROR)
#undef WINRT_DECLARE_HRESULT_ERROR

inline constexpr std::int32_t error_out_of_memory = static_cast<std::int32_t>(0x8007000Eu);

// Throws the exception that stands for a failing code. Never call it with a success code.
[[noreturn]] inline void throw_hresult(hresult const code) {
    switch (static_cast<std::uint32_t>(code.value)) {
    case 0x8007000Eu: throw std::bad_alloc();
#define WINRT_THROW_HRESULT_ERROR(name, error_code)                                                           \
    case error_code: throw name(code);
        WINRT_HRESULT_ERRORS(WINRT_THROW_HRESULT_ERROR)
#undef WINRT_THROW_HRESULT_ERROR
    default: throw hresult_error(code);
    }
}

// Throws for a negative code, returns for any other.
inline void check_hresult(hresult const code) {
    if (code.value < 0) {
        throw_hresult(code);
    }
}

} // namespace platformhelpers
} // namespace winrt
