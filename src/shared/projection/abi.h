// The binary interface of the Windows Runtime, as far as the projection needs it: identifiers, platform
// strings and the interfaces every runtime object answers to.
//
// Interfaces are declared as classes of pure virtual functions without a virtual destructor, which both
// the Itanium and the Microsoft C++ ABI lay out as a COM vtable: slots in declaration order, the object
// pointer first. Every method reports an HRESULT; out-values come back through a trailing pointer.
#pragma once

#include <winrt/projection_abi.h>

#include <cstdint>

// A function that is never inlined: its stack frame is its own (receive.h, string_ref.h), or it keeps what it
// does out of its callers (the call frame's slow path).
#if defined(_MSC_VER)
#define PROJECTION_NOINLINE __declspec(noinline)
#else
#define PROJECTION_NOINLINE __attribute__((noinline))
#endif

namespace projection {

using hstring_abi = void*; // HSTRING: opaque, owned by combase

// Room for a fast-pass string's header, which lives with the caller (24 bytes on 64-bit targets).
struct hstring_header {
    alignas(void*) unsigned char reserved[24];
};

inline constexpr hresult_abi ok = 0;
inline constexpr hresult_abi error_out_of_memory = static_cast<hresult_abi>(0x8007000Eu);
inline constexpr hresult_abi error_no_interface = static_cast<hresult_abi>(0x80004002u);
inline constexpr hresult_abi error_class_not_available = static_cast<hresult_abi>(0x80040111u);
inline constexpr hresult_abi error_not_initialized = static_cast<hresult_abi>(0x800401F0u);
inline constexpr hresult_abi error_illegal_method_call = static_cast<hresult_abi>(0x8000000Eu);

// unknown_abi (IUnknown) and restricted_error_info_abi (IRestrictedErrorInfo) are winrt/projection_abi.h's:
// the exceptions of winrt/errors.h hold error information.

struct inspectable_abi : unknown_abi {
    virtual hresult_abi GetIids(std::uint32_t* count, guid** iids) noexcept = 0;
    virtual hresult_abi GetRuntimeClassName(hstring_abi* name) noexcept = 0;
    virtual hresult_abi GetTrustLevel(std::int32_t* level) noexcept = 0;
};

struct activation_factory_abi : inspectable_abi {
    virtual hresult_abi ActivateInstance(inspectable_abi** instance) noexcept = 0;
};

// A marker: an object that answers to it may be used from any apartment, so it can be cached process-wide.
inline constexpr guid iid_agile_object{0x94EA2B94, 0xE9CC, 0x49E0, {0xC0, 0xFF, 0xEE, 0x64, 0xCA, 0x8F, 0x5B, 0x90}};

// IErrorInfo: the error information a thread holds (GetErrorInfo hands it out as this), with a description.
struct error_info_abi : unknown_abi {
    virtual hresult_abi GetGUID(guid* guid) noexcept = 0;
    virtual hresult_abi GetSource(bstr_abi* source) noexcept = 0;
    virtual hresult_abi GetDescription(bstr_abi* description) noexcept = 0;
    virtual hresult_abi GetHelpFile(bstr_abi* file) noexcept = 0;
    virtual hresult_abi GetHelpContext(std::uint32_t* context) noexcept = 0;
};

// ILanguageExceptionErrorInfo2: error information that records where an exception went.
struct language_exception_error_info2_abi : unknown_abi {
    virtual hresult_abi GetLanguageException(unknown_abi** exception) noexcept = 0;
    virtual hresult_abi GetPreviousLanguageExceptionErrorInfo(void** previous) noexcept = 0;
    virtual hresult_abi CapturePropagationContext(unknown_abi* exception) noexcept = 0;
    virtual hresult_abi GetPropagationContextHead(void** head) noexcept = 0;
};
inline constexpr guid iid_language_exception_error_info2{
    0x5746E5C4, 0x5B97, 0x424C, {0xB6, 0x20, 0x28, 0x22, 0x91, 0x57, 0x34, 0xDD}};

} // namespace projection
