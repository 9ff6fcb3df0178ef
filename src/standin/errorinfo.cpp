// Error information: the objects that describe a failure, left on the calling thread where it arose.
//
// An object answers IErrorInfo and, unless a test asks for a legacy one, IRestrictedErrorInfo and
// ILanguageExceptionErrorInfo2 as well, as combase's do. Its texts tell where it came from:
//   a failure at `origin`:        description "<origin> failed", restricted description "<origin> failed
//                                 (restricted)"; a legacy one only the description "<origin> failed (legacy)",
//                                 with a line break after it, as system texts end
//   RoOriginateLanguageException: both descriptions the message, or without one the description
//                                 "RoOriginateLanguageException" and no restricted description

#include "internal.h"

#include <cstdio>
#include <utility>

namespace standin {
namespace {

// Answered only by the stand-in's own error objects, so that the thread's error information can be told
// apart from objects other modules left there.
constexpr GUID IID_StandinErrorInfo{0x5D3A1C2B, 0x7E4F, 0x4B6A, {0x9C, 0x1D, 0x2E, 0x3F, 0x4A, 0x5B, 0x6C, 0x7D}};
constexpr GUID IID_ILanguageExceptionErrorInfo2{
    0x5746E5C4, 0x5B97, 0x424C, {0xB6, 0x20, 0x28, 0x22, 0x91, 0x57, 0x34, 0xDD}};

std::atomic<int> g_live_error_objects{0};
std::atomic<int> g_propagation_contexts{0};

struct ErrorInfoVtbl {
    UnknownVtbl unknown;
    HRESULT (*GetGUID)(void* self, GUID* guid);
    HRESULT (*GetSource)(void* self, BSTR* source);
    HRESULT (*GetDescription)(void* self, BSTR* description);
    HRESULT (*GetHelpFile)(void* self, BSTR* file);
    HRESULT (*GetHelpContext)(void* self, std::uint32_t* context);
};

struct RestrictedErrorInfoVtbl {
    UnknownVtbl unknown;
    HRESULT (*GetErrorDetails)(void* self, BSTR* description, HRESULT* error, BSTR* restricted, BSTR* sid);
    HRESULT (*GetReference)(void* self, BSTR* reference);
};

struct LanguageExceptionErrorInfo2Vtbl {
    UnknownVtbl unknown;
    HRESULT (*GetLanguageException)(void* self, void** exception);
    HRESULT (*GetPreviousLanguageExceptionErrorInfo)(void* self, void** previous);
    HRESULT (*CapturePropagationContext)(void* self, void* exception);
    HRESULT (*GetPropagationContextHead)(void* self, void** head);
};

// One object, three interfaces: each interface pointer is the address of its vtable pointer.
struct ErrorInfo {
    ErrorInfoVtbl const* error_vtbl;                      // IUnknown, IErrorInfo
    RestrictedErrorInfoVtbl const* restricted_vtbl;       // IRestrictedErrorInfo
    LanguageExceptionErrorInfo2Vtbl const* language_vtbl; // ILanguageExceptionErrorInfo2
    std::atomic<std::uint32_t> references{1};
    HRESULT code;
    std::string origin;
    std::string description;
    std::string restricted_description; // empty: none
    bool restricted;                     // answers IRestrictedErrorInfo and ILanguageExceptionErrorInfo2
};

template <int Slot>
ErrorInfo* ErrorInfoOf(void* const interface_pointer) {
    return reinterpret_cast<ErrorInfo*>(static_cast<void const**>(interface_pointer) - Slot);
}

std::uint32_t AddRefInfo(ErrorInfo* const info) {
    return ++info->references;
}

std::uint32_t ReleaseInfo(ErrorInfo* const info) {
    std::uint32_t const remaining = --info->references;
    if (remaining == 0) {
        delete info;
        --g_live_error_objects;
    }
    return remaining;
}

HRESULT QueryInfo(ErrorInfo* const info, GUID const& iid, void** const object) {
    if (!object) {
        return E_POINTER;
    }
    void* found = nullptr;
    if (iid == IID_IUnknown || iid == IID_IErrorInfo || iid == IID_StandinErrorInfo) {
        found = &info->error_vtbl;
    } else if (iid == IID_IRestrictedErrorInfo && info->restricted) {
        found = &info->restricted_vtbl;
    } else if (iid == IID_ILanguageExceptionErrorInfo2 && info->restricted) {
        found = &info->language_vtbl;
    }
    *object = found;
    if (!found) {
        return E_NOINTERFACE;
    }
    AddRefInfo(info);
    return S_OK;
}

template <int Slot>
HRESULT QueryInterfaceAt(void* const self, GUID const& iid, void** const object) {
    return QueryInfo(ErrorInfoOf<Slot>(self), iid, object);
}
template <int Slot>
std::uint32_t AddRefAt(void* const self) {
    return AddRefInfo(ErrorInfoOf<Slot>(self));
}
template <int Slot>
std::uint32_t ReleaseAt(void* const self) {
    return ReleaseInfo(ErrorInfoOf<Slot>(self));
}
template <int Slot>
constexpr UnknownVtbl kUnknownAt{QueryInterfaceAt<Slot>, AddRefAt<Slot>, ReleaseAt<Slot>};

// A platform string of `text`, or null for an empty one.
BSTR StringOrNull(std::string const& text) {
    return text.empty() ? nullptr : MakePlatformString(text);
}

HRESULT GetDescription(void* const self, BSTR* const description) {
    if (!description) {
        return E_POINTER;
    }
    *description = StringOrNull(ErrorInfoOf<0>(self)->description);
    return S_OK;
}

HRESULT GetErrorDetails(void* const self, BSTR* const description, HRESULT* const error, BSTR* const restricted,
                        BSTR* const sid) {
    if (!description || !error || !restricted || !sid) {
        return E_POINTER;
    }
    ErrorInfo const* const info = ErrorInfoOf<1>(self);
    *description = StringOrNull(info->description);
    *error = info->code;
    *restricted = StringOrNull(info->restricted_description);
    *sid = nullptr;
    return S_OK;
}

HRESULT GetReference(void*, BSTR* const reference) {
    if (!reference) {
        return E_POINTER;
    }
    *reference = nullptr;
    return S_OK;
}

HRESULT CapturePropagationContext(void*, void*) {
    ++g_propagation_contexts;
    return S_OK;
}

constexpr ErrorInfoVtbl kErrorInfoVtbl{kUnknownAt<0>, NotImplemented<GUID*>, NotImplemented<BSTR*>, GetDescription,
                                       NotImplemented<BSTR*>, NotImplemented<std::uint32_t*>};
constexpr RestrictedErrorInfoVtbl kRestrictedErrorInfoVtbl{kUnknownAt<1>, GetErrorDetails, GetReference};
constexpr LanguageExceptionErrorInfo2Vtbl kLanguageExceptionErrorInfo2Vtbl{
    kUnknownAt<2>, NotImplemented<void**>, NotImplemented<void**>, CapturePropagationContext,
    NotImplemented<void**>};

// Leaves a new object on the calling thread, which holds the only reference.
void Leave(HRESULT const code, std::string origin, std::string description, std::string restricted_description,
           bool const restricted) {
    auto* const info = new ErrorInfo{&kErrorInfoVtbl,       &kRestrictedErrorInfoVtbl,
                                     &kLanguageExceptionErrorInfo2Vtbl, {1},
                                     code,                  std::move(origin),
                                     std::move(description), std::move(restricted_description),
                                     restricted};
    ++g_live_error_objects;
    SetThreadErrorInfo(&info->error_vtbl);
    ReleaseInfo(info);
}

// The stand-in's own error object behind the thread's error information, with a reference; null if the thread
// holds none or another module's.
ErrorInfo* OwnThreadErrorInfo() {
    void* const held = TakeThreadErrorInfo();
    if (!held) {
        return nullptr;
    }
    void* own = nullptr;
    static_cast<UnknownVtbl const* const*>(held)[0]->QueryInterface(held, IID_StandinErrorInfo, &own);
    SetThreadErrorInfo(held); // put back as it was
    static_cast<UnknownVtbl const* const*>(held)[0]->Release(held);
    return own ? ErrorInfoOf<0>(own) : nullptr;
}

} // namespace

HRESULT Originate(HRESULT const code, std::string origin) {
    Machine& machine = TheMachine();
    bool legacy;
    HRESULT described;
    {
        std::lock_guard lock(machine.mutex);
        legacy = machine.legacy_error_info[origin];
        auto const claimed = machine.described_codes.find(origin);
        described = claimed == machine.described_codes.end() ? code : claimed->second;
    }
    std::string const failed = origin + " failed";
    if (legacy) {
        Leave(described, origin, failed + " (legacy)\r\n", "", false);
    } else {
        Leave(described, origin, failed, failed + " (restricted)", true);
    }
    return code;
}

void OriginateLanguageException(HRESULT const code, std::string const& message) {
    if (message.empty()) {
        Leave(code, "RoOriginateLanguageException", "RoOriginateLanguageException", "", true);
    } else {
        Leave(code, "RoOriginateLanguageException", message, message, true);
    }
}

std::string ThreadErrorOrigin() {
    ErrorInfo* const info = OwnThreadErrorInfo();
    if (!info) {
        return {};
    }
    std::string origin = info->origin;
    ReleaseInfo(info);
    return origin;
}

HRESULT ThreadErrorCode() {
    ErrorInfo* const info = OwnThreadErrorInfo();
    if (!info) {
        return S_OK;
    }
    HRESULT const code = info->code;
    ReleaseInfo(info);
    return code;
}

int LiveErrorObjects() {
    return g_live_error_objects.load();
}

int PropagationContexts() {
    return g_propagation_contexts.load();
}

} // namespace standin
