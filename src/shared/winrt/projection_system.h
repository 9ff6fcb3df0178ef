// The system calls the inline members of winrt/errors.h make, and the platform strings they own: beside
// winrt/errors.h, which includes it; a host reads errors.h alone. The one other place in the library that
// calls the system itself, besides the seam (os/os.h) and the module's start-up, because these members run in
// the host's own code.
#pragma once

#include "projection_abi.h"

#include <cstdint>

#if defined(_WIN32)
#include <wctype.h>
#else
#include <cstdlib>
#include <cstring>
#endif

namespace projection {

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

} // namespace projection
