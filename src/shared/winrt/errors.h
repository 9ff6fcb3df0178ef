// Failing HRESULTs as exceptions.
//
// Every failure the platform reports leaves the projection as one of the types below, chosen by its code.
// All of them but the out-of-memory case derive from hresult_error and carry the code; 0x8007000E becomes
// std::bad_alloc. hresult_error is deliberately not a std::exception: a host catches it by name.
//
// The types are defined entirely in this header, so a host that includes it catches exactly what the library
// throws; type identity across the module boundary rests on the C++ runtime comparing type names.
#pragma once

#include <cstdint>
#include <new>

namespace winrt {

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

#define WINRT_DECLARE_HRESULT_ERROR(name, hr)                                                                  \
    struct name : hresult_error {                                                                              \
        static constexpr std::int32_t default_code = static_cast<std::int32_t>(hr);                            \
        name() noexcept : hresult_error(default_code) {}                                                       \
        explicit name(hresult code) noexcept : hresult_error(code) {}                                          \
    };

WINRT_DECLARE_HRESULT_ERROR(hresult_access_denied, 0x80070005u)
WINRT_DECLARE_HRESULT_ERROR(hresult_wrong_thread, 0x8001010Eu)
WINRT_DECLARE_HRESULT_ERROR(hresult_not_implemented, 0x80004001u)
WINRT_DECLARE_HRESULT_ERROR(hresult_invalid_argument, 0x80070057u)
WINRT_DECLARE_HRESULT_ERROR(hresult_out_of_bounds, 0x8000000Bu)
WINRT_DECLARE_HRESULT_ERROR(hresult_no_interface, 0x80004002u)
WINRT_DECLARE_HRESULT_ERROR(hresult_class_not_available, 0x80040111u)
WINRT_DECLARE_HRESULT_ERROR(hresult_class_not_registered, 0x80040154u)
WINRT_DECLARE_HRESULT_ERROR(hresult_changed_state, 0x8000000Cu)
WINRT_DECLARE_HRESULT_ERROR(hresult_illegal_method_call, 0x8000000Eu)
WINRT_DECLARE_HRESULT_ERROR(hresult_illegal_state_change, 0x8000000Du)
WINRT_DECLARE_HRESULT_ERROR(hresult_illegal_delegate_assignment, 0x80000018u)
WINRT_DECLARE_HRESULT_ERROR(hresult_canceled, 0x800704C7u)

#undef WINRT_DECLARE_HRESULT_ERROR

inline constexpr std::int32_t error_out_of_memory = static_cast<std::int32_t>(0x8007000Eu);

// Throws the exception that stands for a failing code. Never call it with a success code.
[[noreturn]] inline void throw_hresult(hresult const code) {
    switch (static_cast<std::uint32_t>(code.value)) {
    case 0x8007000Eu: throw std::bad_alloc();
    case 0x80070005u: throw hresult_access_denied(code);
    case 0x8001010Eu: throw hresult_wrong_thread(code);
    case 0x80004001u: throw hresult_not_implemented(code);
    case 0x80070057u: throw hresult_invalid_argument(code);
    case 0x8000000Bu: throw hresult_out_of_bounds(code);
    case 0x80004002u: throw hresult_no_interface(code);
    case 0x80040111u: throw hresult_class_not_available(code);
    case 0x80040154u: throw hresult_class_not_registered(code);
    case 0x8000000Cu: throw hresult_changed_state(code);
    case 0x8000000Eu: throw hresult_illegal_method_call(code);
    case 0x8000000Du: throw hresult_illegal_state_change(code);
    case 0x80000018u: throw hresult_illegal_delegate_assignment(code);
    case 0x800704C7u: throw hresult_canceled(code);
    default: throw hresult_error(code);
    }
}

// Throws for a negative code, returns for any other.
inline void check_hresult(hresult const code) {
    if (code.value < 0) {
        throw_hresult(code);
    }
}

} // namespace winrt
