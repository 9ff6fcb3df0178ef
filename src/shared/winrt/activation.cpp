#include "winrt/activation.h"

#include "winrt/com_ptr.h"
#include "winrt/errors.h"
#include "winrt/module.h"

namespace winrt::impl {
namespace {

// ---------------------------------------------------------------------------------------------------------
// combase, found by name on first use

struct combase_api {
    using ro_get_activation_factory_fn = hresult_abi (*)(hstring_abi class_id, guid const& iid, void** factory);
    using co_increment_mta_usage_fn = hresult_abi (*)(void** cookie);
    using create_string_reference_fn = hresult_abi (*)(char16_t const* text, std::uint32_t length,
                                                       hstring_header* header, hstring_abi* string);
    using get_error_info_fn = hresult_abi (*)(std::uint32_t reserved, void** info);
    using set_error_info_fn = hresult_abi (*)(std::uint32_t reserved, unknown_abi* info);

    ro_get_activation_factory_fn ro_get_activation_factory{};
    co_increment_mta_usage_fn co_increment_mta_usage{};
    create_string_reference_fn create_string_reference{};
    get_error_info_fn get_error_info{};
    set_error_info_fn set_error_info{};
};

template <typename Function>
Function lookup(os::module_handle const module, char const* const name) noexcept {
    return module ? reinterpret_cast<Function>(os::find_proc(module, name)) : nullptr;
}

// Looked up once per process, on first use, however it went; combase stays loaded for good.
constinit os::once_flag g_combase_once{};
constinit combase_api g_combase{};

void find_combase() noexcept {
    os::module_handle const module = os::load_module(u"combase");
    g_combase.ro_get_activation_factory =
        lookup<combase_api::ro_get_activation_factory_fn>(module, "RoGetActivationFactory");
    g_combase.co_increment_mta_usage = lookup<combase_api::co_increment_mta_usage_fn>(module, "CoIncrementMTAUsage");
    g_combase.create_string_reference =
        lookup<combase_api::create_string_reference_fn>(module, "WindowsCreateStringReference");
    // The thread's error information, restricted or not. (Not Get/SetRestrictedErrorInfo: Wine exports
    // those as stubs that end the process when called.)
    g_combase.get_error_info = lookup<combase_api::get_error_info_fn>(module, "GetErrorInfo");
    g_combase.set_error_info = lookup<combase_api::set_error_info_fn>(module, "SetErrorInfo");
}

combase_api const& combase() noexcept {
    os::run_once(g_combase_once, find_combase);
    return g_combase;
}

// ---------------------------------------------------------------------------------------------------------
// RoGetActivationFactory, with the multithreaded apartment joined on demand

// The factory on success; otherwise null and the failure. A failed call's out-value is never taken.
hresult_abi platform_factory(combase_api const& api, hstring_abi const class_id, guid const& iid, void** const factory) {
    *factory = nullptr;
    if (!api.ro_get_activation_factory) {
        return error_class_not_available;
    }
    void* written = nullptr;
    hresult_abi result = api.ro_get_activation_factory(class_id, iid, &written);
    if (result == error_not_initialized && api.co_increment_mta_usage) {
        void* cookie = nullptr; // the usage is kept for the life of the process
        api.co_increment_mta_usage(&cookie);
        written = nullptr;
        result = api.ro_get_activation_factory(class_id, iid, &written);
    }
    if (result < 0) {
        return result;
    }
    if (!written) {
        return error_no_interface; // success without an object would be a crash later
    }
    *factory = written;
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// Modules named by dot-prefixes of the class name

using dll_get_activation_factory_fn = hresult_abi (*)(hstring_abi class_id, void** factory);

void* module_factory(combase_api const& api, std::u16string_view const class_name, hstring_abi const class_id,
                     guid const& iid) {
    std::u16string_view prefix = class_name;
    for (auto dot = prefix.rfind(u'.'); dot != std::u16string_view::npos; dot = prefix.rfind(u'.')) {
        prefix = prefix.substr(0, dot);
        os::module_handle const module = os::load_module(prefix);
        if (!module) {
            continue;
        }
        void* statics = nullptr;
        if (auto const get_factory = lookup<dll_get_activation_factory_fn>(module, "DllGetActivationFactory")) {
            void* written = nullptr;
            hresult_abi const result = get_factory(class_id, &written);
            auto const factory = com_ptr<activation_factory_abi>::from_call(result, written);
            if (factory && factory->QueryInterface(iid, &statics) < 0) {
                statics = nullptr;
            }
        } // the factory is released here, while its module is still loaded
        if (statics) {
            return statics; // this module stays loaded
        }
        // A module describes its failure by leaving error information on the thread, possibly an object whose
        // code is the module's own: it is dropped while the module is still loaded.
        if (api.set_error_info) {
            api.set_error_info(0, nullptr);
        }
        os::free_module(module);
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

string_ref::string_ref(std::u16string_view const zero_terminated) {
    auto const create = combase().create_string_reference;
    if (!create) {
        throw_hresult(error_class_not_available);
    }
    check_hresult(create(zero_terminated.data(), static_cast<std::uint32_t>(zero_terminated.size()), &header_,
                         &handle_));
}

void* activate_statics(std::atomic<void*>& cache, std::u16string_view const class_name, guid const& iid,
                       bool* const owned) {
    combase_api const& api = combase();
    string_ref const class_id(class_name);

    void* statics = nullptr;
    hresult_abi const first_failure = platform_factory(api, class_id.get(), iid, &statics);
    if (first_failure < 0) {
        // The first failure's error information is set aside while the modules are tried, and put back if
        // none yields.
        com_ptr<unknown_abi> error_info;
        if (api.get_error_info) {
            void* written = nullptr;
            hresult_abi const result = api.get_error_info(0, &written);
            error_info = com_ptr<unknown_abi>::from_call(result, written);
        }
        statics = module_factory(api, class_name, class_id.get(), iid);
        if (!statics) {
            if (api.set_error_info) {
                api.set_error_info(0, error_info.get());
            }
            throw_hresult(first_failure);
        }
    }

    auto* const object = static_cast<unknown_abi*>(statics);
    void* agile = nullptr;
    if (object->QueryInterface(iid_agile_object, &agile) >= 0 && agile) {
        static_cast<unknown_abi*>(agile)->Release();
        void* expected = nullptr;
        if (cache.compare_exchange_strong(expected, statics, std::memory_order_acq_rel, std::memory_order_acquire)) {
            *owned = false;
            return statics;
        }
    }
    *owned = true;
    return statics;
}

} // namespace winrt::impl
