#include "projection/activation.h"

#include <winrt/projection_com_ptr.h>
#include "projection/combase.h"
#include "projection/receive.h"
#include "projection/string_ref.h"
#include "projection/throw.h"

#include <os/os.h>

namespace projection {
namespace {

// ---------------------------------------------------------------------------------------------------------
// RoGetActivationFactory, with the multithreaded apartment joined on demand

received<void*> platform_factory(combase_api const& api, hstring_abi const class_id, guid const& iid) noexcept {
    if (!api.ro_get_activation_factory) {
        return {error_class_not_available, nullptr, true};
    }
    auto const activate = [&]() noexcept {
        return receive<void*>([&](void** const factory) noexcept {
            return api.ro_get_activation_factory(class_id, iid, factory);
        });
    };
    received<void*> factory = activate();
    if (factory.result == error_not_initialized) {
        if (!api.co_increment_mta_usage) {
            return {error_not_initialized, nullptr, true}; // it stands: nothing of the platform describes it
        }
        // The usage is kept for the life of the process.
        receive<void*>([&](void** const cookie) noexcept { return api.co_increment_mta_usage(cookie); });
        factory = activate();
    }
    if (factory.result < 0) {
        return {factory.result, nullptr};
    }
    if (!factory.value) {
        return {error_no_interface, nullptr, true}; // success without an object would be a crash later
    }
    return factory;
}

// ---------------------------------------------------------------------------------------------------------
// Modules named by the class name cut at a dot

using dll_get_activation_factory_fn = hresult_abi (*)(hstring_abi class_id, void** factory) noexcept;

// The statics from the first module that yields them, which stays loaded; null if none does.
void* module_statics(combase_api const& api, std::u16string_view const class_name, hstring_abi const class_id,
                     guid const& iid) noexcept {
    std::u16string_view prefix = class_name;
    for (auto dot = prefix.rfind(u'.'); dot != std::u16string_view::npos; dot = prefix.rfind(u'.')) {
        prefix = prefix.substr(0, dot);
        os::module_handle const module = os::load_module(prefix);
        if (!module) {
            continue;
        }
        void* statics = nullptr;
        if (auto const get_factory =
                reinterpret_cast<dll_get_activation_factory_fn>(os::find_proc(module, "DllGetActivationFactory"))) {
            auto const made = receive<void*>([&](void** const factory) noexcept { return get_factory(class_id, factory); });
            auto const factory = com_ptr<activation_factory_abi>::from_call(made.result, made.value);
            if (factory) {
                auto const asked = receive<void*>([&](void** const object) noexcept {
                    return factory->QueryInterface(iid, object);
                });
                statics = asked.result >= 0 ? asked.value : nullptr;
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

// The statics from combase, or failing that from a module; the first failure if neither yields them.
received<void*> find_statics(combase_api const& api, std::u16string_view const class_name, hstring_abi const class_id,
                             guid const& iid) noexcept {
    received<void*> const activated = platform_factory(api, class_id, iid);
    if (activated.result >= 0) {
        return activated;
    }
    // The first failure's error information is set aside while the modules are tried, and put back if none
    // yields.
    com_ptr<unknown_abi> error_info;
    if (api.get_error_info) {
        auto const held = receive<void*>([&](void** const info) noexcept { return api.get_error_info(0, info); });
        error_info = com_ptr<unknown_abi>::from_call(held.result, held.value);
    }
    if (void* const statics = module_statics(api, class_name, class_id, iid)) {
        return {ok, statics};
    }
    if (api.set_error_info) {
        api.set_error_info(0, error_info.get());
    }
    return activated;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

void* activate_statics(std::atomic<void*>& cache, std::u16string_view const class_name, guid const& iid,
                       bool* const owned) {
    combase_api const& api = combase();
    received<void*> const found = with_string_ref(class_name, [&](hstring_abi const class_id) noexcept {
        return find_statics(api, class_name, class_id, iid);
    });
    check(found);

    void* const statics = found.value;
    auto* const object = static_cast<unknown_abi*>(statics);
    auto const agile = receive<void*>([object](void** const marker) noexcept {
        return object->QueryInterface(iid_agile_object, marker);
    });
    if (agile.result >= 0 && agile.value) {
        static_cast<unknown_abi*>(agile.value)->Release();
        void* expected = nullptr;
        if (cache.compare_exchange_strong(expected, statics, std::memory_order_acq_rel, std::memory_order_acquire)) {
            *owned = false;
            return statics;
        }
    }
    *owned = true;
    return statics;
}

} // namespace projection
