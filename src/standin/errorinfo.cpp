// Error information: the objects that describe a failure, left on the calling thread where it arose.

#include "internal.h"

namespace standin {
namespace {

// Answered only by the stand-in's own error objects, so that the thread's error information can be told
// apart from objects other modules left there.
constexpr GUID IID_StandinErrorInfo{0x5D3A1C2B, 0x7E4F, 0x4B6A, {0x9C, 0x1D, 0x2E, 0x3F, 0x4A, 0x5B, 0x6C, 0x7D}};

// IErrorInfo: IUnknown, then five questions nobody here asks, answered "not implemented".
struct ErrorInfoVtbl {
    UnknownVtbl unknown;
    HRESULT (*GetGUID)(void* self, GUID* guid);
    HRESULT (*GetSource)(void* self, void** source);
    HRESULT (*GetDescription)(void* self, void** description);
    HRESULT (*GetHelpFile)(void* self, void** file);
    HRESULT (*GetHelpContext)(void* self, std::uint32_t* context);
};

struct ErrorInfo {
    ErrorInfoVtbl const* vtbl;
    std::atomic<std::uint32_t> references{1};
    HRESULT code;
    std::string origin;
};

HRESULT ErrorInfoQueryInterface(void* self, GUID const& iid, void** object);

std::uint32_t ErrorInfoAddRef(void* const self) {
    return ++static_cast<ErrorInfo*>(self)->references;
}

std::uint32_t ErrorInfoRelease(void* const self) {
    auto* const info = static_cast<ErrorInfo*>(self);
    std::uint32_t const remaining = --info->references;
    if (remaining == 0) {
        delete info;
    }
    return remaining;
}

constexpr ErrorInfoVtbl kErrorInfoVtbl{{ErrorInfoQueryInterface, ErrorInfoAddRef, ErrorInfoRelease},
                                       NotImplemented<GUID*>,
                                       NotImplemented<void**>,
                                       NotImplemented<void**>,
                                       NotImplemented<void**>,
                                       NotImplemented<std::uint32_t*>};

HRESULT ErrorInfoQueryInterface(void* const self, GUID const& iid, void** const object) {
    if (!object) {
        return E_POINTER;
    }
    if (iid == IID_IUnknown || iid == IID_IErrorInfo || iid == IID_IRestrictedErrorInfo ||
        iid == IID_StandinErrorInfo) {
        ErrorInfoAddRef(self);
        *object = self;
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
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
    return static_cast<ErrorInfo*>(own);
}

} // namespace

HRESULT Originate(HRESULT const code, std::string origin) {
    auto* const info = new ErrorInfo{&kErrorInfoVtbl, {1}, code, std::move(origin)};
    SetThreadErrorInfo(info);
    ErrorInfoRelease(info);
    return code;
}

std::string ThreadErrorOrigin() {
    ErrorInfo* const info = OwnThreadErrorInfo();
    if (!info) {
        return {};
    }
    std::string origin = info->origin;
    ErrorInfoRelease(info);
    return origin;
}

HRESULT ThreadErrorCode() {
    ErrorInfo* const info = OwnThreadErrorInfo();
    if (!info) {
        return S_OK;
    }
    HRESULT const code = info->code;
    ErrorInfoRelease(info);
    return code;
}

} // namespace standin
