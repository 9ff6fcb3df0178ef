// What the exception types of winrt/errors.h need of the Windows Runtime's binary interface: result codes,
// platform strings' code units, identifiers, and the two interfaces an exception holds or asks. Beside
// winrt/errors.h, which includes it; a host reads errors.h alone.
//
// Interfaces are declared as classes of pure virtual functions without a virtual destructor, which both the
// Itanium and the Microsoft C++ ABI lay out as a COM vtable: slots in declaration order, the object pointer
// first. Every method reports an HRESULT; out-values come back through a trailing pointer.
#pragma once

#include <cstdint>

namespace projection {

using hresult_abi = std::int32_t;

// The code units of platform strings: UTF-16 (wchar_t on Windows; on POSIX the stand-in's, char16_t).
#if defined(_WIN32)
using text_unit = wchar_t;
#else
using text_unit = char16_t;
#endif
// A BSTR: text with its length stored before it, made and freed by the platform.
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

} // namespace projection
