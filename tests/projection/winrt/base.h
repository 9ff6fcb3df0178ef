#define CPPWINRT_VERSION "2.0.230706.1"
#pragma once
#ifndef WINRT_BASE_H
#define WINRT_BASE_H
// The platform projection's exception types as a host built with the platform's generated header sees them,
// for the tests: declared here from their published binary identity and behaviour alone (names, class keys,
// layout, copy semantics, what message() answers), never from the library's own header, and read through
// inline members of this header's own, as such a host reads them. It sits where the generated header would
// (<winrt/base.h>, on the test hosts' include path), opens as that header does, and holds only what the
// tests use of it:
//   - message() returns winrt::hstring: the restricted description (or the description) when the error
//     information's GetErrorDetails answers S_OK with the same code, else the system's text for the code;
//     by the string's own length (SysStringLen), with every trailing code unit the C runtime's iswspace calls
//     white space cut. Where no platform exists (POSIX) the white space is what Windows' C runtimes were
//     measured to call so (ucrtbase's iswspace).
//   - a constructor from a code originates the failure (RoOriginateLanguageException, then the thread's
//     error information is kept), and so do the thirteen types' default constructors.
//
// Only the C library and, on Windows, <windows.h>: the MSVC-ABI hosts here have no C++ standard library.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "../../failure_rows.h"

#if defined(_WIN32)
#include <wctype.h>
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace winrt {

struct hresult {
    int32_t value{};
    constexpr hresult() noexcept = default;
    constexpr hresult(int32_t const code) noexcept : value(code) {}
    constexpr operator int32_t() const noexcept { return value; }
};

namespace impl {

#if defined(_WIN32)
using bstr = wchar_t*;
using unit = wchar_t;
#else
using bstr = char16_t*; // the stand-in's strings: the C heap, the length in bytes in the four bytes before the text
using unit = char16_t;
#endif

struct guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
inline constexpr guid iid_restricted_error_info{
    0x82BA7092, 0x4C88, 0x427D, {0xA7, 0xBC, 0x16, 0xDD, 0x93, 0xFE, 0xB6, 0x7E}};

struct unknown {
    virtual int32_t QueryInterface(guid const& iid, void** object) noexcept = 0;
    virtual uint32_t AddRef() noexcept = 0;
    virtual uint32_t Release() noexcept = 0;
};

struct restricted_error_info : unknown {
    virtual int32_t GetErrorDetails(bstr* description, int32_t* error, bstr* restricted, bstr* sid) noexcept = 0;
    virtual int32_t GetReference(bstr* reference) noexcept = 0;
};

// A function of a platform module: combase's or oleaut32's. (x64 and ARM64 have one calling convention.)
inline void* platform_function(char const* const module, char const* const name) noexcept {
#if defined(_WIN32)
    HMODULE const handle = LoadLibraryA(module);
    return handle ? reinterpret_cast<void*>(GetProcAddress(handle, name)) : nullptr;
#else
    void* const handle = dlopen(module, RTLD_NOW);
    return handle ? dlsym(handle, name) : nullptr;
#endif
}

#if defined(_WIN32)
inline constexpr char kCombase[] = "combase.dll";
#else
inline constexpr char kCombase[] = "combase.so";
#endif

inline void free_bstr(bstr const text) noexcept {
    if (!text) {
        return;
    }
#if defined(_WIN32)
    if (auto const free = reinterpret_cast<void (*)(bstr)>(platform_function("oleaut32.dll", "SysFreeString"))) {
        free(text);
    }
#else
    ::free(reinterpret_cast<char*>(text) - 4);
#endif
}

inline uint32_t bstr_length(bstr const text) noexcept {
    if (!text) {
        return 0;
    }
#if defined(_WIN32)
    auto const length = reinterpret_cast<uint32_t (*)(bstr)>(platform_function("oleaut32.dll", "SysStringLen"));
    return length ? length(text) : static_cast<uint32_t>(wcslen(text));
#else
    uint32_t bytes = 0;
    memcpy(&bytes, reinterpret_cast<char const*>(text) - 4, 4);
    return bytes / 2;
#endif
}

inline bool is_space(unit const u) noexcept {
#if defined(_WIN32)
    return iswspace(u) != 0;
#else
    // ucrtbase's iswspace, as measured.
    static constexpr uint16_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,
                                          0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
                                          0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F,
                                          0x3000};
    for (uint16_t const space : spaces) {
        if (u == space) {
            return true;
        }
    }
    return false;
#endif
}

} // namespace impl

// The platform's string type, as far as the tests read it: its code units, size() of them, zero-terminated.
struct hstring {
    hstring() noexcept = default;
    hstring(impl::unit const* const units, uint32_t const size) noexcept { assign(units, size); }
    hstring(hstring const& other) noexcept { assign(other.m_units, other.m_size); }
    hstring& operator=(hstring const& other) noexcept {
        if (this != &other) {
            ::free(m_units);
            m_units = nullptr;
            m_size = 0;
            assign(other.m_units, other.m_size);
        }
        return *this;
    }
    ~hstring() noexcept { ::free(m_units); }

    impl::unit const* c_str() const noexcept { return m_units ? m_units : empty_text(); }
    uint32_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }

private:
    static impl::unit const* empty_text() noexcept {
        static impl::unit const empty[1] = {0};
        return empty;
    }
    void assign(impl::unit const* const units, uint32_t const size) noexcept {
        if (size == 0) {
            return;
        }
        m_units = static_cast<impl::unit*>(malloc((size + 1) * sizeof(impl::unit)));
        if (!m_units) {
            abort();
        }
        memcpy(m_units, units, size * sizeof(impl::unit));
        m_units[size] = 0;
        m_size = size;
    }

    impl::unit* m_units{};
    uint32_t m_size{};
};

namespace impl {

// The text as message() shows it: trailing white space cut.
inline hstring trim_message(unit const* const text, uint32_t size) noexcept {
    while (size > 0 && is_space(text[size - 1])) {
        --size;
    }
    return hstring(text, size);
}

} // namespace impl

struct hresult_error {
    hresult_error() noexcept = default;
    hresult_error(hresult_error const& other) noexcept : m_code(other.m_code), m_info(other.m_info) {
        if (m_info) {
            m_info->AddRef();
        }
    }
    hresult_error& operator=(hresult_error const& other) noexcept {
        if (other.m_info) {
            other.m_info->AddRef();
        }
        if (m_info) {
            m_info->Release();
        }
        m_code = other.m_code;
        m_info = other.m_info;
        return *this;
    }
    hresult_error(hresult_error&& other) noexcept
        : m_debug_reference(other.m_debug_reference), m_debug_magic(other.m_debug_magic), m_code(other.m_code),
          m_info(other.m_info) {
        other.m_debug_reference = nullptr;
        other.m_info = nullptr;
    }
    ~hresult_error() noexcept {
        if (m_info) {
            m_info->Release();
        }
        impl::free_bstr(m_debug_reference);
    }

    // Originates the failure, as the platform's projection does for a bare code.
    explicit hresult_error(hresult const code) noexcept : m_code(code) { originate(); }

    hresult code() const noexcept { return m_code; }

    hstring message() const noexcept {
        if (m_info) {
            impl::bstr description = nullptr;
            impl::bstr restricted = nullptr;
            impl::bstr sid = nullptr;
            int32_t code = 0;
            int32_t const details = m_info->GetErrorDetails(&description, &code, &restricted, &sid);
            if (details >= 0) {
                hstring text;
                bool const described = details == 0 && code == m_code.value;
                if (described) {
                    impl::bstr const chosen = restricted ? restricted : description;
                    text = impl::trim_message(chosen, impl::bstr_length(chosen));
                }
                impl::free_bstr(description);
                impl::free_bstr(restricted);
                impl::free_bstr(sid);
                if (described) {
                    return text;
                }
            }
        }
        return system_message();
    }

    // What the tests read of the layout itself: the error information it holds, the debug marker.
    void* error_info() const noexcept { return m_info; }
    uint32_t debug_magic() const noexcept { return m_debug_magic; }

private:
    void originate() noexcept {
        auto const ro_originate = reinterpret_cast<int32_t (*)(int32_t, void*, void*)>(
            impl::platform_function(impl::kCombase, "RoOriginateLanguageException"));
        auto const get_error_info = reinterpret_cast<int32_t (*)(uint32_t, impl::unknown**)>(
            impl::platform_function(impl::kCombase, "GetErrorInfo"));
        if (!ro_originate || !get_error_info) {
            return;
        }
        ro_originate(m_code.value, nullptr, nullptr);
        impl::unknown* info = nullptr;
        if (get_error_info(0, &info) == 0 && info) {
            void* restricted = nullptr;
            if (info->QueryInterface(impl::iid_restricted_error_info, &restricted) == 0) {
                m_info = static_cast<impl::restricted_error_info*>(restricted);
            }
            info->Release();
        }
    }

    hstring system_message() const noexcept {
#if defined(_WIN32)
        wchar_t* text = nullptr;
        DWORD const size = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                              FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, static_cast<DWORD>(m_code.value),
                                          MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text),
                                          0, nullptr);
        hstring message = size ? impl::trim_message(text, size) : hstring();
        LocalFree(text);
        return message;
#else
        return {};
#endif
    }

    impl::bstr m_debug_reference{};
    uint32_t m_debug_magic{0xAABBCCDD};
    hresult m_code{static_cast<int32_t>(0x80004005u)};
    impl::restricted_error_info* m_info{};

    friend struct layout;
    struct layout;
};

struct hresult_error::layout {
    static_assert(sizeof(hresult_error) == 24 && alignof(hresult_error) == 8);
    static_assert(offsetof(hresult_error, m_debug_reference) == 0);
    static_assert(offsetof(hresult_error, m_debug_magic) == 8);
    static_assert(offsetof(hresult_error, m_code) == 12);
    static_assert(offsetof(hresult_error, m_info) == 16);
};

// The thirteen types, as the tests' own failure table names them (failure_rows.h): each originates its code
// when made from nothing.
#define WINRT_TEST_HRESULT_ERROR(code, name)                                                                   \
    struct name : hresult_error {                                                                              \
        name() noexcept : hresult_error(hresult(static_cast<int32_t>(code))) {}                                \
    };
PLATFORMHELPERS_TEST_ERROR_TYPES(WINRT_TEST_HRESULT_ERROR)
#undef WINRT_TEST_HRESULT_ERROR

} // namespace winrt

#endif // WINRT_BASE_H
