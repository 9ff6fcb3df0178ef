// The exceptions a failing HRESULT becomes.
//
// Every failure the platform reports reaches the host as one of the types below, chosen by its code; all but
// the out-of-memory case derive from winrt::hresult_error and carry the code, and 0x8007000E becomes
// std::bad_alloc. They are the Windows Runtime projection's own types, those its generated header
// <winrt/base.h> declares, so that a host built with that header catches them as its own: the C++ runtimes
// match a handler by the type's name (and, in the MSVC ABI, its class key), and the host then reads the
// object through its own inline members. So the names, the class keys and the layout below are that header's:
//
//   struct winrt::hresult_error      standard layout, no base, nothing virtual; 24 bytes, aligned to 8
//     +0   the debug reference       a platform string (BSTR), null unless a debugger's reference was taken
//     +8   0xAABBCCDD                a marker debuggers look for
//     +12  the code                  the HRESULT
//     +16  the error information     an owned IRestrictedErrorInfo reference, or null
//   struct winrt::hresult_access_denied : hresult_error, and the other twelve: nothing added
//
// A copy shares the error information (one more reference) and has no debug reference; a move moves both.
//
// Where the host has the platform's header (included before this one, or on the include path), this header
// uses it and declares nothing of its own. Otherwise it declares them itself, with the same identity, and
// code() and message() answer as the platform's do: message() is the platform's own description of the
// failure when the error information describes this code (its GetErrorDetails answers S_OK, and the same
// code), else the system's text for the code (empty where the system has none); the description whole, by
// the string's own length, and with trailing white space cut as the host's C runtime's iswspace says. Where
// no platform exists (POSIX), the white space cut is what Windows' C runtimes were measured to call white
// space, so an error object gives one message() everywhere. A host must not define a winrt::hresult_error
// of its own.
//
// A program should hold one of the two declarations. Where units of one program hold each (one includes the
// platform's header, another this one alone), the types are the same to the C++ runtimes, but the inline
// members of both are compiled into the program under the same names; a linker keeps one body of each name.
// So every member here that behaves otherwise than the platform header's bears a name of its own in every
// ABI: message() (which returns another type; the GNU ABI's names leave the return type out, so there it is
// tagged) and the constructors from a code (the platform's originate the failure; they take a last,
// defaulted parameter of type projection::ours). The members both declarations give the same behaviour
// (the default constructor, copy, move, destruction, code(), and winrt::hresult's) may be merged, and are.
//
// The library's own units, and its probe, always take this declaration, whatever is on their include path
// (their targets define PLATFORMHELPERS_OWN_EXCEPTION_TYPES): they throw these types, and read them, through
// the members declared here.
//
// C++17 or later. (Where the platform's header is used instead, its own needs apply: C++20.)
#pragma once

#if defined(PLATFORMHELPERS_OWN_EXCEPTION_TYPES)
#if defined(WINRT_BASE_H)
#error "a unit of the library itself includes the platform's winrt/base.h: it builds with winrt/errors.h alone"
#endif
#elif !defined(WINRT_BASE_H) && defined(__has_include)
#if __has_include(<winrt/base.h>)
#include <winrt/base.h>
#endif
#endif

#include <cstddef>
#include <cstdint>
#include <new>

#if !defined(WINRT_BASE_H)

#include "projection_abi.h"
#include "projection_com_ptr.h"
#include "projection_system.h"

namespace projection {

// What message() returns: UTF-16 text of size() code units (zeros inside it included), zero-terminated, owned
// (moved, never copied), with trailing white space cut. c_str() is never null; it is "" where there is no
// text.
class message_text {
public:
    message_text() noexcept = default;
    message_text(message_text&& other) noexcept : text_(other.text_), size_(other.size_), owner_(other.owner_) {
        other.text_ = nullptr;
        other.size_ = 0;
        other.owner_ = owner::none;
    }
    message_text& operator=(message_text&& other) noexcept {
        if (this != &other) {
            free();
            text_ = other.text_;
            size_ = other.size_;
            owner_ = other.owner_;
            other.text_ = nullptr;
            other.size_ = 0;
            other.owner_ = owner::none;
        }
        return *this;
    }
    message_text(message_text const&) = delete;
    message_text& operator=(message_text const&) = delete;
    ~message_text() { free(); }

    text_unit const* c_str() const noexcept { return text_ ? text_ : &terminator_; }
    std::uint32_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    // Takes over a platform string (null for none), all of its own length.
    static message_text of_platform_string(bstr_abi const text) noexcept {
        return {text, text ? system::platform_string_length(text) : 0, owner::platform};
    }
    // Takes over the system's text for a code, of `size` code units (null for none).
    static message_text of_system_text(text_unit* const text, std::uint32_t const size) noexcept {
        return {text, size, owner::system};
    }

private:
    enum class owner : unsigned char { none, platform, system };

    message_text(text_unit* const text, std::uint32_t const size, owner const from) noexcept
        : text_(text), size_(text ? trim_trailing_space(text, size) : 0), owner_(text ? from : owner::none) {}

    void free() noexcept {
        if (owner_ == owner::platform) {
            system::free_platform_string(text_);
        } else if (owner_ == owner::system) {
            system::free_system_text(text_);
        }
    }

    text_unit* text_{};
    std::uint32_t size_{};
    owner owner_{owner::none};
    text_unit terminator_{};
};

struct hresult_error_layout;

// The last parameter of the constructors that behave otherwise than the platform header's, defaulted: it puts
// a type of this header in their names, in every ABI, so that no linker takes one for the other.
struct ours {};

} // namespace projection

// message() is named apart in the GNU ABI, whose names leave the return type out (in the MSVC ABI they hold it).
#if defined(_MSC_VER)
#define PROJECTION_NAMED_APART
#else
#define PROJECTION_NAMED_APART [[gnu::abi_tag("platformhelpers")]]
#endif

// ---------------------------------------------------------------------------------------------------------
// The types

namespace winrt {

// A platform result code: negative means failure. Compares with, and converts to, a 32-bit signed integer.
struct hresult {
    std::int32_t value{};

    constexpr hresult() noexcept = default;
    constexpr hresult(std::int32_t const code) noexcept : value(code) {}
    constexpr operator std::int32_t() const noexcept { return value; }
};

struct hresult_error {
    // 0x80004005, with no error information.
    hresult_error() noexcept = default;
    // A code with no error information. (The platform's header originates the failure here.)
    explicit hresult_error(hresult const code, projection::ours = {}) noexcept : code_(code) {}
    // A code and the error information that describes it, whose reference the exception takes over (null for
    // none), with the debugger's reference to the failure (IRestrictedErrorInfo::GetReference's), which it takes
    // over too (null for none).
    hresult_error(hresult const code, projection::restricted_error_info_abi* const info,
                  projection::bstr_abi const debug_reference = nullptr) noexcept
        : debug_reference_(debug_reference), code_(code), error_info_(info) {}

    hresult_error(hresult_error const& other) noexcept : code_(other.code_), error_info_(other.error_info_.copy()) {}
    hresult_error& operator=(hresult_error const& other) noexcept {
        code_ = other.code_;
        error_info_ = other.error_info_.copy();
        return *this;
    }
    hresult_error(hresult_error&&) noexcept = default;
    hresult_error& operator=(hresult_error&&) noexcept = default;

    hresult code() const noexcept { return code_; }

    // The platform's description of the failure when the error information describes this code; otherwise
    // the system's text for the code, or nothing.
    PROJECTION_NAMED_APART projection::message_text message() const noexcept {
        if (projection::restricted_error_info_abi* const info = error_info_.get()) {
            projection::bstr_abi description = nullptr;
            projection::bstr_abi restricted = nullptr;
            projection::bstr_abi capability = nullptr;
            projection::hresult_abi described = 0;
            projection::hresult_abi const details =
                info->GetErrorDetails(&description, &described, &restricted, &capability);
            // Any success hands the strings over; after a failure the out-values may hold anything. The
            // platform's header takes the description after S_OK alone.
            if (details >= 0) {
                projection::platform_string owned_description(description);
                projection::platform_string owned_restricted(restricted);
                projection::platform_string const owned_capability(capability);
                if (details == projection::hresult_abi{0} && described == code_.value) {
                    return projection::message_text::of_platform_string(
                        restricted ? owned_restricted.release() : owned_description.release());
                }
            }
        }
        std::uint32_t size = 0;
        projection::text_unit* const text = projection::system::system_text(code_.value, &size);
        return projection::message_text::of_system_text(text, size);
    }

private:
    friend struct projection::hresult_error_layout;

    projection::platform_string debug_reference_;
    [[maybe_unused]] std::uint32_t debug_magic_{0xAABBCCDDu}; // read by debuggers, not by this code
    hresult code_{static_cast<std::int32_t>(0x80004005u)};
    projection::com_ptr<projection::restricted_error_info_abi> error_info_;
};

// The failure table, stated once: each type derived from hresult_error with the code that selects it.
// X(name, code) is applied to each row; the types below, and the library's throw, are made from it.
#define PROJECTION_HRESULT_ERRORS(X)                                                                           \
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

#define PROJECTION_DECLARE_HRESULT_ERROR(name, error_code)                                                     \
    struct name : hresult_error {                                                                              \
        name(projection::ours = {}) noexcept : hresult_error(hresult(static_cast<std::int32_t>(error_code))) {} \
        explicit name(hresult const code, projection::ours = {}) noexcept : hresult_error(code) {}             \
        name(hresult const code, projection::restricted_error_info_abi* const info,                            \
             projection::bstr_abi const debug_reference = nullptr) noexcept                                    \
            : hresult_error(code, info, debug_reference) {}                                                    \
    };
PROJECTION_HRESULT_ERRORS(PROJECTION_DECLARE_HRESULT_ERROR)
#undef PROJECTION_DECLARE_HRESULT_ERROR

} // namespace winrt

namespace projection {

// The layout the platform's header gives these types, which a host of that header reads.
struct hresult_error_layout {
    using error = winrt::hresult_error;
    static_assert(__is_standard_layout(error) && !__is_polymorphic(error), "no base, nothing virtual");
    static_assert(sizeof(error) == 24 && alignof(error) == 8, "24 bytes, aligned to 8");
    static_assert(offsetof(error, debug_reference_) == 0 && sizeof(platform_string) == sizeof(void*));
    static_assert(offsetof(error, debug_magic_) == 8 && sizeof(std::uint32_t) == 4);
    static_assert(offsetof(error, code_) == 12 && sizeof(winrt::hresult) == 4);
    static_assert(offsetof(error, error_info_) == 16 &&
                  sizeof(com_ptr<restricted_error_info_abi>) == sizeof(void*));
#define PROJECTION_CHECK_HRESULT_ERROR(name, error_code)                                                       \
    static_assert(sizeof(winrt::name) == sizeof(error) && __is_standard_layout(winrt::name), #name " adds nothing");
    PROJECTION_HRESULT_ERRORS(PROJECTION_CHECK_HRESULT_ERROR)
#undef PROJECTION_CHECK_HRESULT_ERROR
};

} // namespace projection

#undef PROJECTION_NAMED_APART

#endif // !defined(WINRT_BASE_H)
