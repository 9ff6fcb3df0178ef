#include "projection/throw.h"

#include <winrt/projection_com_ptr.h>
#include "projection/combase.h"
#include "projection/receive.h"
#include "projection/string_ref.h"

#include <winrt/errors.h>

#include <cstdint>
#include <string_view>

namespace projection {
namespace {

// ---------------------------------------------------------------------------------------------------------
// The thread's error information

// Takes the calling thread's error information off it: null if it holds none, or combase cannot tell.
com_ptr<error_info_abi> take_thread_error_info(combase_api const& api) noexcept {
    if (!api.get_error_info) {
        return {};
    }
    auto const taken = receive<void*>([&](void** const info) noexcept { return api.get_error_info(0, info); });
    return com_ptr<error_info_abi>::from_call(taken.result, taken.value);
}

// The restricted face of error information, with a reference of its own; null if it has none.
restricted_error_info_abi* restricted_face(error_info_abi* const info) noexcept {
    auto const asked = receive<void*>([info](void** const face) noexcept {
        return info->QueryInterface(iid_restricted_error_info, face);
    });
    return asked.result >= 0 ? static_cast<restricted_error_info_abi*>(asked.value) : nullptr;
}

// Error information that records where exceptions go is told that one is thrown from here.
void capture_propagation_context(restricted_error_info_abi* const info) noexcept {
    auto const asked = receive<void*>([info](void** const face) noexcept {
        return info->QueryInterface(iid_language_exception_error_info2, face);
    });
    if (asked.result >= 0 && asked.value) {
        auto* const language = static_cast<language_exception_error_info2_abi*>(asked.value);
        language->CapturePropagationContext(nullptr);
        language->Release();
    }
}

// The description of error information without a restricted face (IErrorInfo::GetDescription), all of its
// own length, with trailing white space cut (as Windows' C runtime calls it: the library has none to ask);
// null if it has none. Asked only where oleaut32 can free it.
struct description_text {
    platform_string text;
    std::uint32_t size = 0;
};

description_text legacy_description(error_info_abi* const info) noexcept {
    if (!info || !oleaut32().sys_free_string) {
        return {};
    }
    auto const asked = receive<bstr_abi>([info](bstr_abi* const description) noexcept {
        return info->GetDescription(description);
    });
    description_text description{platform_string(asked.result >= 0 ? asked.value : nullptr)};
    if (bstr_abi const text = description.text.get()) {
        description.size = trim_trailing_space(text, system::platform_string_length(text), is_windows_white_space);
    }
    return description;
}

// Originates `code` with `description` (none, or empty, for none) on the calling thread: whether combase did.
bool originate(combase_api const& api, hresult_abi const code, description_text const& description) noexcept {
    auto const originate = api.ro_originate_language_exception;
    if (!originate) {
        return false;
    }
    if (description.size == 0) {
        return originate(code, nullptr, nullptr) != 0;
    }
    std::u16string_view const text(reinterpret_cast<char16_t const*>(description.text.get()), description.size);
    auto const reported = with_string_ref(text, [&](hstring_abi const message) noexcept {
        return received<std::int32_t>{ok, originate(code, message, nullptr)};
    });
    // Without a string for the description, the failure is still originated, bare.
    return reported.result >= 0 ? reported.value != 0 : originate(code, nullptr, nullptr) != 0;
}

// What origination left on the thread, as the exception keeps it.
restricted_error_info_abi* take_originated(combase_api const& api) noexcept {
    com_ptr<error_info_abi> const originated = take_thread_error_info(api);
    return originated ? restricted_face(originated.get()) : nullptr;
}

// What an exception keeps of the error information that describes it: a reference to it, and the debugger's
// reference to the failure it names (null for none).
struct kept_error_info {
    restricted_error_info_abi* info = nullptr;
    bstr_abi debug_reference = nullptr;
};

// The debugger's reference to the failure restricted error information describes; null if it gives none.
bstr_abi debug_reference(restricted_error_info_abi* const info) noexcept {
    auto const asked = receive<bstr_abi>([info](bstr_abi* const reference) noexcept {
        return info->GetReference(reference);
    });
    return asked.result >= 0 ? asked.value : nullptr;
}

// The error information an exception for a failure the platform reported keeps.
kept_error_info reported_error_info(hresult_abi const code) noexcept {
    combase_api const& api = combase();
    com_ptr<error_info_abi> const info = take_thread_error_info(api);
    if (info) {
        if (restricted_error_info_abi* const restricted = restricted_face(info.get())) {
            bstr_abi const reference = debug_reference(restricted);
            capture_propagation_context(restricted);
            return {restricted, reference};
        }
    }
    // The thread is empty now: what is on it after origination is origination's.
    originate(api, code, legacy_description(info.get()));
    return {take_originated(api)};
}

// The error information an exception for a failure decided here keeps.
kept_error_info decided_error_info(hresult_abi const code) noexcept {
    combase_api const& api = combase();
    return {originate(api, code, description_text{}) ? take_originated(api) : nullptr};
}

// ---------------------------------------------------------------------------------------------------------

[[noreturn]] void throw_as(hresult_abi const code, kept_error_info const kept) {
    switch (static_cast<std::uint32_t>(code)) {
#define PROJECTION_THROW_HRESULT_ERROR(name, error_code)                                                       \
    case error_code: throw winrt::name(code, kept.info, kept.debug_reference);
        PROJECTION_HRESULT_ERRORS(PROJECTION_THROW_HRESULT_ERROR)
#undef PROJECTION_THROW_HRESULT_ERROR
    default: throw winrt::hresult_error(code, kept.info, kept.debug_reference);
    }
}

} // namespace

void throw_hresult(hresult_abi const code) {
    if (code == error_out_of_memory) {
        throw std::bad_alloc();
    }
    throw_as(code, reported_error_info(code));
}

void throw_decided_here(hresult_abi const code) {
    throw_as(code, decided_error_info(code));
}

} // namespace projection
