// The platform's entry points the projection calls, found by name on first use and never bound at load:
// combase's (activation, platform strings, the thread's error information, origination) and oleaut32's
// (platform strings made by error information). Each module is looked up once per process, however it went,
// and stays loaded for good; an entry point it lacks is null.
#pragma once

#include "projection/abi.h"

#include <cstdint>

namespace projection {

struct combase_api {
    using ro_get_activation_factory_fn = hresult_abi (*)(hstring_abi class_id, guid const& iid, void** factory) noexcept;
    using co_increment_mta_usage_fn = hresult_abi (*)(void** cookie) noexcept;
    using create_string_reference_fn = hresult_abi (*)(char16_t const* text, std::uint32_t length,
                                                       hstring_header* header, hstring_abi* string) noexcept;
    using get_error_info_fn = hresult_abi (*)(std::uint32_t reserved, void** info) noexcept;
    using set_error_info_fn = hresult_abi (*)(std::uint32_t reserved, unknown_abi* info) noexcept;
    using ro_originate_language_exception_fn = std::int32_t (*)(hresult_abi error, hstring_abi message,
                                                                unknown_abi* language_exception) noexcept;

    ro_get_activation_factory_fn ro_get_activation_factory{};
    co_increment_mta_usage_fn co_increment_mta_usage{};
    create_string_reference_fn create_string_reference{};
    // The thread's error information, restricted or not. (Not Get/SetRestrictedErrorInfo: Wine exports those
    // as stubs that end the process when called.)
    get_error_info_fn get_error_info{};
    set_error_info_fn set_error_info{};
    ro_originate_language_exception_fn ro_originate_language_exception{};
};

combase_api const& combase() noexcept;

struct oleaut32_api {
    using sys_free_string_fn = void (*)(bstr_abi text) noexcept;

    sys_free_string_fn sys_free_string{};
};

// Found only when a platform string must be freed: loading oleaut32 loads much else on Windows.
oleaut32_api const& oleaut32() noexcept;

} // namespace projection
