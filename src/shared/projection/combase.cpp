#include "projection/combase.h"

#include <os/os.h>

namespace projection {
namespace {

template <typename Function>
Function lookup(os::module_handle const module, char const* const name) noexcept {
    return module ? reinterpret_cast<Function>(os::find_proc(module, name)) : nullptr;
}

constinit os::once_flag g_combase_once{};
constinit combase_api g_combase{};

void find_combase() noexcept {
    os::module_handle const module = os::load_module(u"combase");
    g_combase.ro_get_activation_factory =
        lookup<combase_api::ro_get_activation_factory_fn>(module, "RoGetActivationFactory");
    g_combase.co_increment_mta_usage = lookup<combase_api::co_increment_mta_usage_fn>(module, "CoIncrementMTAUsage");
    g_combase.create_string_reference =
        lookup<combase_api::create_string_reference_fn>(module, "WindowsCreateStringReference");
    g_combase.get_error_info = lookup<combase_api::get_error_info_fn>(module, "GetErrorInfo");
    g_combase.set_error_info = lookup<combase_api::set_error_info_fn>(module, "SetErrorInfo");
    g_combase.ro_originate_language_exception =
        lookup<combase_api::ro_originate_language_exception_fn>(module, "RoOriginateLanguageException");
}

constinit os::once_flag g_oleaut32_once{};
constinit oleaut32_api g_oleaut32{};

void find_oleaut32() noexcept {
    os::module_handle const module = os::load_module(u"oleaut32");
    g_oleaut32.sys_free_string = lookup<oleaut32_api::sys_free_string_fn>(module, "SysFreeString");
}

} // namespace

combase_api const& combase() noexcept {
    os::run_once(g_combase_once, find_combase);
    return g_combase;
}

oleaut32_api const& oleaut32() noexcept {
    os::run_once(g_oleaut32_once, find_oleaut32);
    return g_oleaut32;
}

} // namespace projection
