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
// C++17 or later. (Where the platform's header is used instead, its own needs apply: C++20.)
#pragma once

#if !defined(WINRT_BASE_H) && defined(__has_include)
#if __has_include(<winrt/base.h>)
#include <winrt/base.h>
#endif
#endif

#include <cstddef>
#include <cstdint>
#include <new>

#if !defined(WINRT_BASE_H)

#if defined(_WIN32)
#include <wctype.h>
#else
#include <cstdlib>
#include <cstring>
#endif

// ---------------------------------------------------------------------------------------------------------
// What the types' inline members need of the platform, outside namespace winrt

namespace projection {

using hresult_abi = std::int32_t;

// The code units of platform strings: UTF-16 (wchar_t on Windows; on POSIX the stand-in's, char16_t).
#if defined(_WIN32)
using text_unit = wchar_t;
#else
using text_unit = char16_t;
#endif
// A BSTR: zero-terminated text with its length stored before it, made and freed by the platform.
using bstr_abi = text_unit*;

struct guid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};

// IUnknown, the first three slots of every platform interface.
struct unknown_abi {
    virtual hresult_abi QueryInterface(guid const& iid, void** object) noexcept = 0;
    virtual std::uint32_t AddRef() noexcept = 0;
    virtual std::uint32_t Release() noexcept = 0;
};

// IRestrictedErrorInfo: what describes a failure, kept with the exception.
struct restricted_error_info_abi : unknown_abi {
    virtual hresult_abi GetErrorDetails(bstr_abi* description, hresult_abi* error, bstr_abi* restricted_description,
                                        bstr_abi* capability_sid) noexcept = 0;
    virtual hresult_abi GetReference(bstr_abi* reference) noexcept = 0;
};
inline constexpr guid iid_restricted_error_info{
    0x82BA7092, 0x4C88, 0x427D, {0xA7, 0xBC, 0x16, 0xDD, 0x93, 0xFE, 0xB6, 0x7E}};

// Whether a code unit is white space as the C runtimes of Windows answer it (iswspace), measured under Wine
// (8 on x64, 10 on ARM64) for msvcrt's and ucrtbase's: U+0009 to U+000D, U+0020, U+00A0, U+1680, U+2000 to
// U+200A, U+2028, U+2029, U+202F, U+205F, U+3000, and ucrtbase's also U+0085. This is ucrtbase's (the C runtime
// of the MSVC-built hosts the exports are named for), for where there is no host runtime to ask: POSIX, and the
// library itself, which imports no C runtime.
constexpr bool is_windows_white_space(text_unit const unit) noexcept {
    return (unit >= 0x09 && unit <= 0x0D) || unit == 0x20 || unit == 0x85 || unit == 0xA0 || unit == 0x1680 ||
           (unit >= 0x2000 && unit <= 0x200A) || unit == 0x2028 || unit == 0x2029 || unit == 0x202F ||
           unit == 0x205F || unit == 0x3000;
}

// The system services the inline members call. On Windows: oleaut32's SysFreeString and SysStringLen, found
// at run time in the oleaut32 that made the string (the library never imports oleaut32); kernel32's
// GetModuleHandleW, GetProcAddress, FormatMessageW and LocalFree; and the host's C runtime's iswspace. The
// kernel32 ones are declared here under names of their own, bound to the system's at link time, so that they
// never clash with <windows.h>. On POSIX the platform is the stand-in, whose strings are made on the C heap
// with their length in bytes in the four bytes before the text, as a BSTR is laid out, and there is no system
// text for a code.
namespace system {

#if defined(_WIN32)
#if defined(_MSC_VER)
#define PROJECTION_SYSTEM_NAME(name)
#pragma comment(linker, "/alternatename:__imp_projection_GetModuleHandleW=__imp_GetModuleHandleW")
#pragma comment(linker, "/alternatename:__imp_projection_GetProcAddress=__imp_GetProcAddress")
#pragma comment(linker, "/alternatename:__imp_projection_FormatMessageW=__imp_FormatMessageW")
#pragma comment(linker, "/alternatename:__imp_projection_LocalFree=__imp_LocalFree")
#else
#define PROJECTION_SYSTEM_NAME(name) __asm__(#name)
#endif
extern "C" {
__declspec(dllimport) void* projection_GetModuleHandleW(wchar_t const* name) noexcept
    PROJECTION_SYSTEM_NAME(GetModuleHandleW);
__declspec(dllimport) void* projection_GetProcAddress(void* module, char const* name) noexcept
    PROJECTION_SYSTEM_NAME(GetProcAddress);
__declspec(dllimport) std::uint32_t projection_FormatMessageW(std::uint32_t flags, void const* source,
                                                              std::uint32_t message, std::uint32_t language,
                                                              wchar_t* buffer, std::uint32_t size,
                                                              void* arguments) noexcept
    PROJECTION_SYSTEM_NAME(FormatMessageW);
__declspec(dllimport) void* projection_LocalFree(void* memory) noexcept PROJECTION_SYSTEM_NAME(LocalFree);
}
#undef PROJECTION_SYSTEM_NAME

// An entry point of the oleaut32 already loaded: a string exists only if oleaut32 made it. Null if it is not.
inline void* oleaut32_entry(char const* const name) noexcept {
    void* const oleaut32 = projection_GetModuleHandleW(L"oleaut32.dll");
    return oleaut32 ? projection_GetProcAddress(oleaut32, name) : nullptr;
}

// A string oleaut32 cannot free is left alone.
inline void free_platform_string(bstr_abi const text) noexcept {
    if (void* const free = oleaut32_entry("SysFreeString")) {
        reinterpret_cast<void (*)(bstr_abi)>(free)(text);
    }
}

// The string's own length in code units (SysStringLen), zeros inside it included.
inline std::uint32_t platform_string_length(bstr_abi const text) noexcept {
    if (void* const length = oleaut32_entry("SysStringLen")) {
        return reinterpret_cast<std::uint32_t (*)(bstr_abi)>(length)(text);
    }
    std::uint32_t size = 0; // not reached: oleaut32 made the string
    while (text[size] != 0) {
        ++size;
    }
    return size;
}

// White space, as the host's C runtime says: as the platform's header cuts it there.
inline bool is_white_space(text_unit const unit) noexcept {
    return iswspace(unit) != 0;
}

// The system's text for a code, allocated by FormatMessageW; null (and 0) where it has none.
inline wchar_t* system_text(hresult_abi const code, std::uint32_t* const size) noexcept {
    constexpr std::uint32_t allocate_buffer = 0x100, ignore_inserts = 0x200, from_system = 0x1000;
    constexpr std::uint32_t neutral_default = 0x400; // MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)
    wchar_t* text = nullptr;
    *size = projection_FormatMessageW(allocate_buffer | ignore_inserts | from_system, nullptr,
                                      static_cast<std::uint32_t>(code), neutral_default,
                                      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    return *size ? text : nullptr;
}

inline void free_system_text(wchar_t* const text) noexcept {
    projection_LocalFree(text);
}
#else
inline void free_platform_string(bstr_abi const text) noexcept {
    std::free(reinterpret_cast<char*>(text) - sizeof(std::uint32_t));
}

inline std::uint32_t platform_string_length(bstr_abi const text) noexcept {
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<char const*>(text) - sizeof(bytes), sizeof(bytes));
    return bytes / sizeof(text_unit);
}

inline bool is_white_space(text_unit const unit) noexcept {
    return is_windows_white_space(unit);
}

inline text_unit* system_text(hresult_abi, std::uint32_t* const size) noexcept {
    *size = 0;
    return nullptr;
}

inline void free_system_text(text_unit*) noexcept {}
#endif

} // namespace system

// Cuts the trailing code units that `white_space` calls white space off the `size` units of `text`
// (non-null, zero-terminated at `size`), as the projection shows descriptions; the size after.
inline std::uint32_t trim_trailing_space(text_unit* const text, std::uint32_t size,
                                         bool (*const white_space)(text_unit) = system::is_white_space) noexcept {
    while (size > 0 && white_space(text[size - 1])) {
        text[--size] = 0;
    }
    return size;
}

// An owned platform string (the debug reference); null, or freed with the platform's SysFreeString.
class platform_string {
public:
    platform_string() noexcept = default;
    explicit platform_string(bstr_abi const text) noexcept : text_(text) {}
    platform_string(platform_string&& other) noexcept : text_(other.release()) {}
    platform_string& operator=(platform_string&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    platform_string(platform_string const&) = delete;
    platform_string& operator=(platform_string const&) = delete;
    ~platform_string() { reset(nullptr); }

    bstr_abi get() const noexcept { return text_; }
    bstr_abi release() noexcept {
        bstr_abi const text = text_;
        text_ = nullptr;
        return text;
    }
    void reset(bstr_abi const text) noexcept {
        if (text_) {
            system::free_platform_string(text_);
        }
        text_ = text;
    }

private:
    bstr_abi text_{};
};

// An owned reference to error information: released when it goes; copy() takes one more.
class error_info_ref {
public:
    error_info_ref() noexcept = default;
    explicit error_info_ref(restricted_error_info_abi* const owned) noexcept : info_(owned) {}
    error_info_ref(error_info_ref&& other) noexcept : info_(other.info_) { other.info_ = nullptr; }
    error_info_ref& operator=(error_info_ref&& other) noexcept {
        if (this != &other) {
            restricted_error_info_abi* const previous = info_;
            info_ = other.info_;
            other.info_ = nullptr;
            if (previous) {
                previous->Release();
            }
        }
        return *this;
    }
    error_info_ref(error_info_ref const&) = delete;
    error_info_ref& operator=(error_info_ref const&) = delete;
    ~error_info_ref() {
        if (info_) {
            info_->Release();
        }
    }

    error_info_ref copy() const noexcept {
        if (info_) {
            info_->AddRef();
        }
        return error_info_ref(info_);
    }
    restricted_error_info_abi* get() const noexcept { return info_; }

private:
    restricted_error_info_abi* info_{};
};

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
    projection::error_info_ref error_info_;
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
    static_assert(offsetof(error, error_info_) == 16 && sizeof(error_info_ref) == sizeof(void*));
#define PROJECTION_CHECK_HRESULT_ERROR(name, error_code)                                                       \
    static_assert(sizeof(winrt::name) == sizeof(error) && __is_standard_layout(winrt::name), #name " adds nothing");
    PROJECTION_HRESULT_ERRORS(PROJECTION_CHECK_HRESULT_ERROR)
#undef PROJECTION_CHECK_HRESULT_ERROR
};

} // namespace projection

#undef PROJECTION_NAMED_APART

#endif // !defined(WINRT_BASE_H)
