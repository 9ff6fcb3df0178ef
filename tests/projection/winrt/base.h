#define CPPWINRT_VERSION "2.0.230706.1"
#pragma once
#ifndef WINRT_BASE_H
#define WINRT_BASE_H
// The platform projection's exception types as a host built with the platform's generated header sees them,
// for the tests: declared here from their published binary identity alone (names, class keys, layout, copy
// semantics), never from the library's own header, and read through inline members of this header's own, as
// such a host reads them. It sits where the generated header would (<winrt/base.h>, on the test hosts' include
// path), opens as that header does, and holds only what the tests use of it.
//
// Only the C library and, on Windows, <windows.h>: the MSVC-ABI hosts here have no C++ standard library.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#if defined(_WIN32)
#include <windows.h>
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
#else
using bstr = char16_t*; // the stand-in's strings: the C heap, the length in the four bytes before the text
#endif

struct unknown {
    virtual int32_t QueryInterface(void const* iid, void** object) noexcept = 0;
    virtual uint32_t AddRef() noexcept = 0;
    virtual uint32_t Release() noexcept = 0;
};

struct restricted_error_info : unknown {
    virtual int32_t GetErrorDetails(bstr* description, int32_t* error, bstr* restricted, bstr* sid) noexcept = 0;
    virtual int32_t GetReference(bstr* reference) noexcept = 0;
};

inline void free_bstr(bstr const text) noexcept {
    if (!text) {
        return;
    }
#if defined(_WIN32)
    auto const free = reinterpret_cast<void(WINAPI*)(bstr)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"oleaut32.dll"), "SysFreeString")));
    if (free) {
        free(text);
    }
#else
    ::free(reinterpret_cast<char*>(text) - 4);
#endif
}

// message()'s text, narrowed to ASCII ('?' for anything else) so that the tests compare it with plain
// strings: at most 511 characters, trailing white space cut.
struct message_text {
    char text[512];
    unsigned size;

    char const* c_str() const noexcept { return text; }

    template <typename Unit>
    static message_text of(Unit const* const wide) noexcept {
        message_text narrow{};
        for (unsigned i = 0; wide && wide[i] && narrow.size < sizeof(narrow.text) - 1; ++i) {
            narrow.text[narrow.size++] = wide[i] < 0x80 ? static_cast<char>(wide[i]) : '?';
        }
        while (narrow.size > 0 && (narrow.text[narrow.size - 1] == ' ' ||
                                   (narrow.text[narrow.size - 1] >= '\t' && narrow.text[narrow.size - 1] <= '\r'))) {
            narrow.text[--narrow.size] = 0;
        }
        return narrow;
    }
};

} // namespace impl

struct hresult_error {
    hresult_error() noexcept = default;
    hresult_error(hresult_error const& other) noexcept : m_code(other.m_code), m_info(other.m_info) {
        if (m_info) {
            m_info->AddRef();
        }
    }
    hresult_error(hresult_error&& other) noexcept
        : m_debug_reference(other.m_debug_reference), m_debug_magic(other.m_debug_magic), m_code(other.m_code),
          m_info(other.m_info) {
        other.m_debug_reference = nullptr;
        other.m_info = nullptr;
    }
    hresult_error& operator=(hresult_error const&) = delete;
    ~hresult_error() noexcept {
        if (m_info) {
            m_info->Release();
        }
        impl::free_bstr(m_debug_reference);
    }

    hresult code() const noexcept { return m_code; }

    impl::message_text message() const noexcept {
        if (m_info) {
            impl::bstr description = nullptr;
            impl::bstr restricted = nullptr;
            impl::bstr sid = nullptr;
            int32_t code = 0;
            if (m_info->GetErrorDetails(&description, &code, &restricted, &sid) >= 0) {
                impl::message_text const text =
                    code == m_code.value ? impl::message_text::of(restricted ? restricted : description)
                                         : system_message();
                impl::free_bstr(description);
                impl::free_bstr(restricted);
                impl::free_bstr(sid);
                return text;
            }
        }
        return system_message();
    }

    // What the tests read of the layout itself: the error information it holds, the debug marker.
    void* error_info() const noexcept { return m_info; }
    uint32_t debug_magic() const noexcept { return m_debug_magic; }

private:
    impl::message_text system_message() const noexcept {
#if defined(_WIN32)
        wchar_t* text = nullptr;
        DWORD const size = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                              FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, static_cast<DWORD>(m_code.value),
                                          MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text),
                                          0, nullptr);
        impl::message_text const message = impl::message_text::of(size ? text : nullptr);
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

struct hresult_access_denied : hresult_error {};
struct hresult_wrong_thread : hresult_error {};
struct hresult_not_implemented : hresult_error {};
struct hresult_invalid_argument : hresult_error {};
struct hresult_out_of_bounds : hresult_error {};
struct hresult_no_interface : hresult_error {};
struct hresult_class_not_available : hresult_error {};
struct hresult_class_not_registered : hresult_error {};
struct hresult_changed_state : hresult_error {};
struct hresult_illegal_method_call : hresult_error {};
struct hresult_illegal_state_change : hresult_error {};
struct hresult_illegal_delegate_assignment : hresult_error {};
struct hresult_canceled : hresult_error {};

} // namespace winrt

#endif // WINRT_BASE_H
